#pragma once

#include "platform/async.h"

#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace velumo::Test {

namespace detail {
template <typename T>
struct Outcome {
    OneShot done;
    std::optional<T> value;
    std::exception_ptr error;
};

// The outcome is shared: a task that outlives a timed-out await still writes into it.
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done.fire();
}

struct Unit {};
} // namespace detail

/** Runs the event loop until the task finishes and gives its value; rethrows its error, and throws
 *  std::runtime_error when it takes longer than the timeout (QCoro::waitFor would hang instead). */
template <typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    const auto outcome = std::make_shared<detail::Outcome<T>>();
    auto running = detail::capture(std::move(task), outcome);
    if (!outcome->done.hasFired()) {
        QEventLoop loop;
        QObject::connect(&outcome->done, &OneShot::fired, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!outcome->done.hasFired())
        throw std::runtime_error("the awaited task did not finish in time");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return std::move(*outcome->value);
}

inline void await(QCoro::Task<> task, std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    await([](QCoro::Task<> inner) -> QCoro::Task<detail::Unit> {
        co_await std::move(inner);
        co_return detail::Unit{};
    }(std::move(task)),
          timeout);
}

} // namespace velumo::Test
