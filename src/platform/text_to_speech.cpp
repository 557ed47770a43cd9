/*
 * Turns the engine's state changes into a speak that can be awaited. Running speaks share one
 * OneShot; a state change takes it out of the member and fires it, and each woken speak reads the
 * engine's state again to see whether it is done.
 */
#include "platform/text_to_speech.h"

#include "platform/async.h"
#include "platform/feature_module.h"
#include "platform/log.h"
#include "platform/text_to_speech_module.h"

#include <utility>

namespace velumo {

std::unique_ptr<TextSpeaker> TextSpeaker::make(const QString &localeName, const QString &moduleName)
{
    QString error;
    const auto entry = featureModuleFunctionAs<text_to_speech::SpeakerEntry>(moduleName, text_to_speech::kModuleEntry,
                                                                             &error);
    if (entry == nullptr) {
        appLogger()->info("TextSpeaker - {}", error);
        return nullptr;
    }
    std::unique_ptr<text_to_speech::Speaker> speaker(entry(localeName));
    if (!speaker)
        return nullptr;
    return std::make_unique<TextSpeaker>(std::move(speaker));
}

TextSpeaker::TextSpeaker(std::unique_ptr<text_to_speech::Speaker> speaker) : m_speaker(std::move(speaker))
{
    m_speaker->onStateChanged = [this] {
        // The member is emptied before the firing, so a speak that resumes and has to wait again
        // makes a fresh OneShot instead of taking the spent one.
        if (const std::shared_ptr<OneShot> changed = std::exchange(m_stateChange, nullptr))
            changed->fire();
    };
}

TextSpeaker::~TextSpeaker()
{
    *m_alive = false;
    // A speak still waiting resumes and sees the speaker gone.
    if (m_stateChange != nullptr)
        m_stateChange->fire();
}

QCoro::Task<> TextSpeaker::speak(QString text)
{
    // The coroutine's own share of the flag outlives this object, so the loop can test it after
    // each wait before touching a member.
    const std::shared_ptr<bool> alive = m_alive;
    m_speaker->say(text);
    bool started = false;
    while (*alive) {
        const text_to_speech::SpeakerState state = m_speaker->state();
        // A ready seen before any speaking is not the end, as the engine may not have started yet:
        // ready, speaking, ready completes at the second ready. Paused keeps waiting.
        if (state == text_to_speech::SpeakerState::speaking)
            started = true;
        else if (state == text_to_speech::SpeakerState::error
                 || (started && state == text_to_speech::SpeakerState::ready))
            break;
        if (m_stateChange == nullptr)
            m_stateChange = std::make_shared<OneShot>();
        // This local share keeps the OneShot alive while the state callback clears the member.
        const std::shared_ptr<OneShot> changed = m_stateChange;
        co_await changed->wait();
    }
}

void TextSpeaker::stop()
{
    m_speaker->stop();
}

bool TextSpeaker::failed() const
{
    return m_speaker->state() == text_to_speech::SpeakerState::error;
}

} // namespace velumo
