#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace velumo {

/** Logs an error that no code caught, with the prefix "Exception Zone Error:". */
void onZoneError(const QString &error, const QString &stackTrace = {});
void onZoneError(std::exception_ptr error);

/** Runs a task that nobody awaits. An error escaping it is logged by onZoneError instead of being
 *  lost inside the coroutine frame. */
void fireAndForget(QCoro::Task<> task);

template <typename T>
void fireAndForget(QCoro::Task<T> task)
{
    fireAndForget([](QCoro::Task<T> inner) -> QCoro::Task<> { co_await std::move(inner); }(std::move(task)));
}

/** Guards a QObject across a co_await: `const Alive alive(this); co_await x; if (!alive) co_return;`. */
template <typename T>
class Alive {
public:
    explicit Alive(T *object) : m_object(object) {}
    explicit operator bool() const { return !m_object.isNull(); }
    T *get() const { return m_object.data(); }

private:
    QPointer<T> m_object;
};

/** A one-shot event that coroutines can wait for: fire() resumes every waiter once, from the event
 *  loop (never inside fire() itself). A waiter resumes even when the OneShot is gone by then, so an
 *  object may fire its OneShot in its destructor to release what still waits on it. */
class OneShot : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~OneShot() override;
    void fire();
    [[nodiscard]] bool hasFired() const { return m_fired; }

    /** Completes when fire() has been called (at once when it already was). */
    [[nodiscard]] QCoro::Task<> wait();

Q_SIGNALS:
    void fired();

private:
    struct Awaiter {
        OneShot *shot;
        [[nodiscard]] bool await_ready() const noexcept { return shot->m_fired; }
        void await_suspend(std::coroutine_handle<> waiter) { shot->m_waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    bool m_fired = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

namespace detail {
template <typename T>
struct Race {
    OneShot done;
    std::optional<T> result;
    std::exception_ptr error;
    bool timedOut = false;
};

template <typename T>
QCoro::Task<> runRace(QCoro::Task<T> task, std::shared_ptr<Race<T>> race)
{
    try {
        race->result.emplace(co_await std::move(task));
    } catch (...) {
        race->error = std::current_exception();
    }
    race->done.fire();
}
} // namespace detail

/** Awaits a task for at most `timeout`. Gives its value, nothing when the time ran out first, and
 *  rethrows its error. A task that outlives the timeout runs on and its result is dropped. */
template <typename T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds timeout)
{
    auto race = std::make_shared<detail::Race<T>>();
    auto running = detail::runRace(std::move(task), race);
    Q_UNUSED(running);
    QTimer::singleShot(timeout, &race->done, [r = race.get()] {
        r->timedOut = true;
        r->done.fire();
    });
    co_await race->done.wait();
    if (race->timedOut && !race->result && !race->error)
        co_return std::nullopt;
    if (race->error)
        std::rethrow_exception(race->error);
    co_return std::move(race->result);
}

} // namespace velumo
