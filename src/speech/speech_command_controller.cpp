/*
 * Runs one utterance at a time as a small state machine between a recogniser and a silence timer.
 * listen() arms the timer, reports listening and starts the recogniser; each text rearms the
 * timer; a timeout, final text or failure leads through endUtterance() to paused. Signals run
 * handlers synchronously, so the code checks the status again after emitting. m_utterance numbers
 * the utterances, so that reports queued during a start can be dropped once they are out of date.
 */
#include "speech/speech_command_controller.h"

#include "platform/log.h"
#include "speech/speech_facility.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace velumo {

// Fractions are cut and the range is applied before the cast, as converting a double too large for
// the integer type is undefined. So 2.9 gives 2, 0.4 gives 1 and 1e9 gives 86400; NaN and both
// infinities give 1.
std::chrono::seconds speechPauseFromSeconds(double seconds)
{
    constexpr double oneDay = 24.0 * 60 * 60;
    if (!std::isfinite(seconds))
        return std::chrono::seconds(1);
    return std::chrono::seconds(static_cast<long long>(std::clamp(std::trunc(seconds), 1.0, oneDay)));
}

// The locale is copied rather than moved into the first argument, because makeBackend() reads it
// too and the order in which arguments are evaluated is not fixed.
SpeechCommandController::SpeechCommandController(QString locale, std::chrono::seconds pause, QObject *parent)
    : SpeechCommandController(locale, pause, speechFacility().makeBackend(locale), speechFacility().makeTimer(),
                              parent)
{
}

SpeechCommandController::SpeechCommandController(QString locale, std::chrono::seconds pause,
                                                 std::unique_ptr<SpeechBackend> backend,
                                                 std::unique_ptr<SpeechTimer> timer, QObject *parent)
    : QObject(parent), m_locale(std::move(locale)), m_pause(pause), m_backend(std::move(backend)),
      m_timer(std::move(timer))
{
    connect(m_backend.get(), &SpeechBackend::partialText, this,
            [this](const QString &text) { whenStarted([this, text] { takeText(text); }); });
    connect(m_backend.get(), &SpeechBackend::finalText, this, [this](const QString &text) {
        whenStarted([this, text] {
            if (!isListening())
                return;
            takeText(text);
            if (isListening())
                endUtterance();
        });
    });
    connect(m_backend.get(), &SpeechBackend::failed, this, [this](const QString &error) {
        whenStarted([this, error] {
            if (!isListening())
                return;
            appLogger()->warn("SpeechCommandController - recognition failed: {}", error);
            Q_EMIT recognitionFailed(error);
            // A handler may have stopped or restarted meanwhile.
            if (isListening())
                endUtterance();
        });
    });
}

SpeechCommandController::~SpeechCommandController()
{
    m_timer->cancel();
    if (m_backend)
        m_backend->stop();
}

void SpeechCommandController::listen()
{
    if (isListening())
        m_backend->stop();
    ++m_utterance;
    m_text.clear();
    // Armed before the status is reported: a handler that calls stop() then cancels this timer,
    // instead of having it armed behind its back.
    startPause();
    setStatus(SpeechStatus::listening);
    // Still listening after the handlers: start the recogniser, which may report at once.
    if (isListening()) {
        m_starting = true;
        m_backend->start();
        m_starting = false;
    }
}

void SpeechCommandController::whenStarted(std::function<void()> report)
{
    if (!m_starting) {
        report();
        return;
    }
    // A report from inside the recogniser's start (a microphone that cannot open, a line given at
    // once) comes after listen() returned, so that its caller sees listening first; it counts only
    // while the utterance it belongs to goes on.
    const quint64 utterance = m_utterance;
    // If a start numbered 1 fails at once and the caller then calls stop(), the number is 2 when
    // this runs and the failure is dropped. Qt also discards the call when the controller is
    // destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, utterance, report = std::move(report)] {
            if (utterance == m_utterance)
                report();
        },
        Qt::QueuedConnection);
}

void SpeechCommandController::stop()
{
    // Raised even when already stopped or paused, so that a report still waiting in the event
    // queue no longer counts.
    ++m_utterance;
    m_timer->cancel();
    if (m_status == SpeechStatus::stopped)
        return;
    if (isListening())
        m_backend->stop();
    setStatus(SpeechStatus::stopped);
}

void SpeechCommandController::takeText(const QString &text)
{
    if (!isListening())
        return;
    m_text = text;
    // New words: the pause of silence starts again.
    startPause();
    Q_EMIT textRecognised(m_text);
}

void SpeechCommandController::startPause()
{
    // A recogniser that ends its own utterances gets no timer, so silence never cuts it off.
    if (m_backend && m_backend->endsUtterancesItself())
        return;
    m_timer->start(m_pause, [this] {
        if (isListening())
            endUtterance();
    });
}

void SpeechCommandController::endUtterance()
{
    // Timer and recogniser are stopped before paused is reported. A handler may answer with
    // listen(), and stopping them afterwards would end its new utterance.
    m_timer->cancel();
    m_backend->stop();
    setStatus(SpeechStatus::paused);
}

// Reports even an unchanged status: listen() during an utterance reports listening again.
void SpeechCommandController::setStatus(SpeechStatus status)
{
    m_status = status;
    Q_EMIT statusChanged(status);
}

} // namespace velumo
