#include "platform/async.h"

#include "platform/log.h"
#include "platform/stack_trace.h"
#include "platform/unawaited_tasks.h"

#include <QCoreApplication>

#include <atomic>

namespace velumo {

namespace {

std::atomic<int> unawaitedRunning{0};

/** Counts a task nobody awaits from its start to its end. */
struct UnawaitedTaskCount {
    UnawaitedTaskCount() { ++unawaitedRunning; }
    ~UnawaitedTaskCount() { --unawaitedRunning; }
    UnawaitedTaskCount(const UnawaitedTaskCount &) = delete;
    UnawaitedTaskCount &operator=(const UnawaitedTaskCount &) = delete;
};

QCoro::Task<> guarded(QCoro::Task<> task)
{
    const UnawaitedTaskCount counted;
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
        onZoneError(QString::fromUtf8(e.what()), thrownStackTrace(&e));
    } catch (...) {
        onZoneError(QStringLiteral("unknown error"));
    }
}

int unawaitedTasksRunning()
{
    return unawaitedRunning.load();
}

void fireAndForget(QCoro::Task<> task)
{
    auto running = guarded(std::move(task)); // the frame lives on until it finishes; the handle may go
    Q_UNUSED(running);
}

} // namespace velumo

namespace velumo {

OneShot::~OneShot() = default;

QCoro::Task<> OneShot::wait()
{
    co_await Awaiter{this}; // touches nothing of this object after it resumes
}

void OneShot::fire()
{
    if (m_fired)
        return;
    m_fired = true;
    for (const std::coroutine_handle<> waiter : std::exchange(m_waiters, {})) {
        // Queued on the application object, not on this one: the waiter resumes even when this
        // object is destroyed before the event loop comes round.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
    Q_EMIT fired();
}

} // namespace velumo
