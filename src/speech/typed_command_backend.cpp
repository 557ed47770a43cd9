/*
 * Turns a typed line into a recogniser's result. start() first ends a running attempt, then
 * launches ask() as a coroutine with a cancel signal and a new attempt number. ask() waits for the
 * asker and emits finalText, empty when no line came. stop() fires the cancel signal and emits no
 * text.
 */
#include "speech/typed_command_backend.h"

#include "platform/async.h"

namespace velumo {

namespace {

TypedLineAsker &askerSlot()
{
    static TypedLineAsker slot;
    return slot;
}

QCoro::Task<std::optional<QString>> noLine(TypedLineRequest)
{
    co_return std::nullopt;
}

} // namespace

void setTypedCommandAsker(TypedLineAsker asker)
{
    askerSlot() = std::move(asker);
}

TypedLineAsker typedCommandAsker()
{
    if (askerSlot())
        return askerSlot();
    return noLine;
}

TypedCommandBackend::TypedCommandBackend(QString locale, TypedLineAsker asker, QObject *parent)
    : SpeechBackend(parent), m_locale(std::move(locale)), m_asker(std::move(asker))
{
}

TypedCommandBackend::~TypedCommandBackend()
{
    stop();
}

void TypedCommandBackend::start()
{
    stop();
    m_running = true;
    m_cancel = new OneShot(this);
    TypedLineRequest request{m_locale, m_cancel};
    fireAndForget(ask(std::move(request), ++m_attempt));
}

void TypedCommandBackend::stop()
{
    if (!m_running)
        return;
    m_running = false;
    // Closes the asker's input; an answer that still comes belongs to an old attempt and is dropped.
    if (m_cancel) {
        m_cancel->fire();
        m_cancel->deleteLater();
    }
}

QCoro::Task<> TypedCommandBackend::ask(TypedLineRequest request, quint64 attempt)
{
    const Alive alive(this);
    // The copy lives in the coroutine frame, so the callable outlasts the backend while its task
    // is suspended.
    const auto asker = m_asker;
    const std::optional<QString> line = co_await asker(std::move(request));
    // After a stop and a new start m_running is true again; only the number tells attempt 1's late
    // line from attempt 2.
    if (!alive || !m_running || attempt != m_attempt)
        co_return;
    const QString text = line ? line->trimmed() : QString();
    // Cleared before the signal, so a slot that calls start() finds nothing left to cancel.
    m_running = false;
    if (m_cancel)
        m_cancel->deleteLater();
    Q_EMIT finalText(text);
}

} // namespace velumo
