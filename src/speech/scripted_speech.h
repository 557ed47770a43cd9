#pragma once

#include "speech/speech_backend.h"
#include "speech/speech_facility.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace velumo {

/** A recogniser driven by a test: `hear` reports a partial text, `finish` a final one, `fail` a
 *  failure. They report whether or not the recogniser runs, so a test can also check that a late
 *  report is ignored. */
class ScriptedSpeechBackend final : public SpeechBackend {
    Q_OBJECT
public:
    using SpeechBackend::SpeechBackend;
    void start() override;
    void stop() override;

    void hear(const QString &text) { Q_EMIT partialText(text); }
    void finish(const QString &text) { Q_EMIT finalText(text); }
    void fail(const QString &error) { Q_EMIT failed(error); }

    [[nodiscard]] bool isRunning() const { return m_running; }
    /** When set, each start fails at once with this text (a microphone that cannot be opened). */
    QString failAtStart;
    int startCount = 0;
    int stopCount = 0;

private:
    bool m_running = false;
};

/** A timer on a clock the test moves with `advance`: silence without waiting. */
class ManualSpeechTimer final : public SpeechTimer {
public:
    void start(std::chrono::milliseconds duration, std::function<void()> expired) override;
    void cancel() override;
    [[nodiscard]] bool isActive() const override { return m_active; }

    /** Moves the clock; runs the expiry when the timer's time came. */
    void advance(std::chrono::milliseconds duration);
    [[nodiscard]] std::chrono::milliseconds now() const { return m_now; }

private:
    std::chrono::milliseconds m_now{0};
    std::chrono::milliseconds m_deadline{0};
    bool m_active = false;
    std::function<void()> m_expired;
};

/** The speech facility of tests: every controller made through `speechFacility()` gets a scripted
 *  recogniser and a manual timer, reachable as the last ones made. Install it with
 *  `setSpeechFacility(std::make_unique<ScriptedSpeechFacility>())`. */
class ScriptedSpeechFacility final : public SpeechFacility {
public:
    std::unique_ptr<SpeechBackend> makeBackend(const QString &locale) override;
    std::unique_ptr<SpeechTimer> makeTimer() override;

    /** The recogniser made last, null when none was made or its controller is gone. */
    [[nodiscard]] ScriptedSpeechBackend *lastBackend() const { return m_lastBackend.data(); }
    /** The timer made last; valid while its controller lives. */
    [[nodiscard]] ManualSpeechTimer *lastTimer() const { return m_lastTimer; }
    /** The locales recognisers were asked for, in order. */
    QList<QString> locales;

private:
    QPointer<ScriptedSpeechBackend> m_lastBackend;
    ManualSpeechTimer *m_lastTimer = nullptr;
};

} // namespace velumo
