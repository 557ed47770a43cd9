#pragma once

#include "speech/speech_backend.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace velumo {

/** The pause of silence of a speech controller from the parameter in seconds: truncated to whole
 *  seconds, and at least one second, since a shorter pause would end every utterance before a
 *  word could be said (the parameter takes any number); at most one day. */
[[nodiscard]] std::chrono::seconds speechPauseFromSeconds(double seconds);

/** Listens for one spoken command at a time.
 *
 *  `listen()` forgets the text collected so far, reports `listening` and starts the recogniser.
 *  Each text the recogniser hears replaces the collected text, is reported through
 *  `textRecognised` and starts the pause again. The utterance ends, reported as `paused`, when the
 *  pause passes without new text, when the recogniser gives its final text, or when it fails.
 *  `stop()` cancels the pause, stops the recogniser and reports `stopped` (once: stopping a stopped
 *  controller reports nothing). The owner typically answers `paused` with `stop()` and acts on
 *  `recognisedText()` at `stopped`. Statuses and texts are reported synchronously, after the
 *  controller's own state changed, so a handler may call `stop()` or `listen()` at once; only what
 *  the recogniser reports while it starts comes after `listen()` returned. */
class SpeechCommandController : public QObject {
    Q_OBJECT
public:
    /** Backend and timer come from `speechFacility()` for the locale ("en-US", "de-DE"). */
    SpeechCommandController(QString locale, std::chrono::seconds pause, QObject *parent = nullptr);
    SpeechCommandController(QString locale, std::chrono::seconds pause, std::unique_ptr<SpeechBackend> backend,
                            std::unique_ptr<SpeechTimer> timer, QObject *parent = nullptr);
    ~SpeechCommandController() override;

    [[nodiscard]] const QString &locale() const { return m_locale; }
    [[nodiscard]] std::chrono::seconds pause() const { return m_pause; }
    [[nodiscard]] SpeechStatus status() const { return m_status; }
    /** The text of the current or last utterance; empty after `listen()`. */
    [[nodiscard]] const QString &recognisedText() const { return m_text; }
    /** True from `listen()` until the utterance ends or is stopped. */
    [[nodiscard]] bool isListening() const { return m_status == SpeechStatus::listening; }
    [[nodiscard]] SpeechBackend &backend() const { return *m_backend; }

public Q_SLOTS:
    void listen();
    void stop();

Q_SIGNALS:
    void statusChanged(velumo::SpeechStatus status);
    void textRecognised(const QString &text);
    /** The recogniser failed; the utterance ends as after a pause. */
    void recognitionFailed(const QString &error);

private:
    void whenStarted(std::function<void()> report);
    void takeText(const QString &text);
    void startPause();
    void endUtterance();
    void setStatus(SpeechStatus status);

    QString m_locale;
    std::chrono::seconds m_pause;
    std::unique_ptr<SpeechBackend> m_backend;
    std::unique_ptr<SpeechTimer> m_timer;
    SpeechStatus m_status = SpeechStatus::stopped;
    QString m_text;
    bool m_starting = false;
    quint64 m_utterance = 0;
};

} // namespace velumo
