#include "platform/async.h"

#include "platform/log.h"

namespace velumo {

namespace {

QCoro::Task<> guarded(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        onZoneError(std::current_exception());
    }
}

} // namespace

void onZoneError(const QString &error, const QString &stackTrace)
{
    if (stackTrace.isEmpty())
        appLogger()->error("Exception Zone Error: {}", error);
    else
        appLogger()->error("Exception Zone Error: {}\n{}", error, stackTrace);
}

void onZoneError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        onZoneError(QString::fromUtf8(e.what()));
    } catch (...) {
        onZoneError(QStringLiteral("unknown error"));
    }
}

void fireAndForget(QCoro::Task<> task)
{
    auto running = guarded(std::move(task)); // the frame lives on until it finishes; the handle may go
    Q_UNUSED(running);
}

} // namespace velumo

namespace velumo {

QCoro::Task<> OneShot::wait()
{
    if (m_fired)
        co_return;
    co_await qCoro(this, &OneShot::fired);
}

} // namespace velumo
