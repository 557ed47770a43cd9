#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace velumo {

/** Where spoken-command input stands: listening for words, paused after an utterance ended
 *  (silence, a final text or an error), or stopped. */
enum class SpeechStatus { listening, paused, stopped };

[[nodiscard]] QString speechStatusName(SpeechStatus status);

/** One recogniser: the words of one utterance between start() and stop(). It reports text as it
 *  hears it (a partial text replaces the one before), a final text when it decides the utterance
 *  is over, and a failure, which also ends the utterance. Nothing is reported after stop(). */
class SpeechBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SpeechBackend() override;

    /** Begins an utterance. Failures to begin are reported through `failed`, not thrown. */
    virtual void start() = 0;
    /** Ends the utterance and drops what was not reported yet. Harmless when not running. */
    virtual void stop() = 0;
    /** True when the backend itself says when an utterance is over (a typed line ends with Enter or
     *  Escape): the controller then waits for it instead of for a pause of silence. */
    [[nodiscard]] virtual bool endsUtterancesItself() const { return false; }

Q_SIGNALS:
    void partialText(const QString &text);
    void finalText(const QString &text);
    void failed(const QString &error);
};

/** The controller's one timer: the pause of silence after which an utterance counts as over.
 *  Injected so that tests move time by hand. */
class SpeechTimer {
public:
    virtual ~SpeechTimer();
    /** (Re)starts the timer; `expired` runs once when `duration` passed without another start or cancel. */
    virtual void start(std::chrono::milliseconds duration, std::function<void()> expired) = 0;
    virtual void cancel() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
};

/** A QTimer on the event loop. */
[[nodiscard]] std::unique_ptr<SpeechTimer> makeSystemSpeechTimer();

} // namespace velumo
