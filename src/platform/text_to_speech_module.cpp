// The text-to-speech feature module: QtTextToSpeech behind the plain interface of text_to_speech_module.h.
#include "platform/text_to_speech_module.h"

#include <QLocale>
#include <QTextToSpeech>

namespace velumo::text_to_speech {

namespace {

// Forwards to one QTextToSpeech and translates its states, so no type of QtTextToSpeech crosses
// the module's interface.
class QtSpeaker final : public Speaker {
public:
    explicit QtSpeaker(const QString &localeName)
    {
        m_speech.setLocale(QLocale(localeName));
        // This class is no QObject, so the speech object serves as the context too; as a member it
        // ends the connection when the speaker is destroyed.
        QObject::connect(&m_speech, &QTextToSpeech::stateChanged, &m_speech, [this] {
            // Copied first: the callback may destroy this speaker.
            if (const auto callback = onStateChanged)
                callback();
        });
    }

    void say(const QString &text) override { m_speech.say(text); }
    void stop() override { m_speech.stop(); }
    SpeakerState state() const override
    {
        switch (m_speech.state()) {
        case QTextToSpeech::Ready:
            return SpeakerState::ready;
        case QTextToSpeech::Speaking:
            return SpeakerState::speaking;
        case QTextToSpeech::Paused:
            return SpeakerState::paused;
        case QTextToSpeech::Error:
            break;
        }
        // Reached for Error and for any state without a case above, so an unknown state ends a
        // wait instead of prolonging it.
        return SpeakerState::error;
    }

private:
    QTextToSpeech m_speech;
};

} // namespace

} // namespace velumo::text_to_speech

extern "C" Q_DECL_EXPORT velumo::text_to_speech::Speaker *velumoCreateSpeaker(const QString &localeName)
{
    // Asked before anything is constructed, so a system without engines yields null rather than a
    // speaker that cannot talk.
    if (QTextToSpeech::availableEngines().isEmpty())
        return nullptr;
    return new velumo::text_to_speech::QtSpeaker(localeName);
}
