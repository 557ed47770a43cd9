#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace velumo {

class OneShot;
namespace text_to_speech {
class Speaker;
}

/** Reads texts aloud with Qt's text-to-speech, which lives in the feature module "text_to_speech"
 *  (loaded by the first `make`). */
class TextSpeaker {
public:
    /** A speaker for the locale's name ("de_DE"); null when the module or an engine is missing. */
    [[nodiscard]] static std::unique_ptr<TextSpeaker> make(const QString &localeName,
                                                           const QString &moduleName = QStringLiteral("text_to_speech"));
    explicit TextSpeaker(std::unique_ptr<text_to_speech::Speaker> speaker);
    ~TextSpeaker();
    TextSpeaker(const TextSpeaker &) = delete;
    TextSpeaker &operator=(const TextSpeaker &) = delete;

    /** Says `text`; completes once it was said, the engine failed, or this speaker went away. */
    [[nodiscard]] QCoro::Task<> speak(QString text);
    void stop();
    /** The engine is in its error state: it says nothing any more. */
    [[nodiscard]] bool failed() const;

private:
    std::unique_ptr<text_to_speech::Speaker> m_speaker;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::shared_ptr<OneShot> m_stateChange; ///< what running speaks wait for; fired at the next change
};

} // namespace velumo
