/*
 * Implements a recogniser, a timer and the facility that hands them out, all driven by hand
 * instead of by sound and real time. The facility keeps non-owning pointers to the last objects it
 * made, while their ownership passes to the caller.
 */
#include "speech/scripted_speech.h"

namespace velumo {

void ScriptedSpeechBackend::start()
{
    ++startCount;
    m_running = true;
    if (!failAtStart.isEmpty()) {
        m_running = false;
        Q_EMIT failed(failAtStart);
    }
}

void ScriptedSpeechBackend::stop()
{
    ++stopCount;
    m_running = false;
}

void ManualSpeechTimer::start(std::chrono::milliseconds duration, std::function<void()> expired)
{
    m_deadline = m_now + duration;
    m_expired = std::move(expired);
    m_active = true;
}

void ManualSpeechTimer::cancel()
{
    m_active = false;
}

void ManualSpeechTimer::advance(std::chrono::milliseconds duration)
{
    m_now += duration;
    if (m_active && m_now >= m_deadline) {
        // Cleared before the expiry runs, so that a restart from inside it stays active. After
        // start(1000 ms) at time 0, advance(999 ms) does nothing and a further 1 ms runs it.
        m_active = false;
        auto expired = m_expired; // the expiry may start the timer again
        if (expired)
            expired();
    }
}

std::unique_ptr<SpeechBackend> ScriptedSpeechFacility::makeBackend(const QString &locale)
{
    locales.append(locale);
    auto backend = std::make_unique<ScriptedSpeechBackend>();
    m_lastBackend = backend.get();
    return backend;
}

std::unique_ptr<SpeechTimer> ScriptedSpeechFacility::makeTimer()
{
    auto timer = std::make_unique<ManualSpeechTimer>();
    m_lastTimer = timer.get();
    return timer;
}

} // namespace velumo
