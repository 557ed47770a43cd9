#pragma once

#include "speech/speech_backend.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace velumo {

class OneShot;

/** What the typed command line asks of its asker. */
struct TypedLineRequest {
    /** "en-US" or "de-DE": the language of the prompt. */
    QString locale;
    /** Fires when the recogniser stops before a line came: the asker closes its input then. */
    QPointer<OneShot> cancelled;
};

/** Asks the driver for one line: the text entered (Enter), or nothing (Escape, closed, cancelled). */
using TypedLineAsker = std::function<QCoro::Task<std::optional<QString>>(TypedLineRequest)>;

/** The asker the system facility gives typed command lines; the screens install their popup.
 *  Until then it gives nothing at once, so an utterance ends without text. */
void setTypedCommandAsker(TypedLineAsker asker);
[[nodiscard]] TypedLineAsker typedCommandAsker();

/** Spoken commands typed instead of said, in any language: each utterance asks for one line.
 *  The line is the final text (Enter ends the utterance); no line ends it with the empty text. */
class TypedCommandBackend final : public SpeechBackend {
    Q_OBJECT
public:
    TypedCommandBackend(QString locale, TypedLineAsker asker, QObject *parent = nullptr);
    ~TypedCommandBackend() override;
    void start() override;
    void stop() override;
    /** Typing has no silence to wait for: slow typing must not end the command half-typed. */
    [[nodiscard]] bool endsUtterancesItself() const override { return true; }

private:
    QCoro::Task<> ask(TypedLineRequest request, quint64 attempt);

    QString m_locale;
    TypedLineAsker m_asker;
    quint64 m_attempt = 0;
    bool m_running = false;
    QPointer<OneShot> m_cancel;
};

} // namespace velumo
