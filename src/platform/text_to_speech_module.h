#pragma once

// What the application and the text-to-speech feature module (libvelumo_text_to_speech_module.so,
// QtTextToSpeech inside) share. Header only and without Q_OBJECT: the module links no velumo library.

#include <QString>

#include <functional>

namespace velumo::text_to_speech {

enum class SpeakerState { ready, speaking, paused, error };

/** One QTextToSpeech. Its state changes come back through `onStateChanged` on the UI thread. */
class Speaker {
public:
    virtual ~Speaker() = default;
    virtual void say(const QString &text) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual SpeakerState state() const = 0;

    std::function<void()> onStateChanged;
};

/** The exported entry: a speaker for the locale's name ("de_DE"), owned by the caller; null when no
 *  engine is installed. */
using SpeakerEntry = Speaker *(*)(const QString &localeName);
inline constexpr char kModuleEntry[] = "velumoCreateSpeaker";

} // namespace velumo::text_to_speech
