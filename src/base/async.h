#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "base/environment.h"
#include "base/errors.h"
#include "base/promise.h"

namespace base {

// Starts a task nobody awaits. A failure is logged as "<tag>failed: <error>" instead of
// disappearing; the tag names the task with its component's bracketed tag ("[chat] mark read ").
void runDetached(QCoro::Task<> task, const QString& tag);

template <typename T>
void runDetached(QCoro::Task<T> task, const QString& tag);

// Waits on the environment's clock (a FakeClock in tests).
QCoro::Task<> delay(Millis duration);

// The task's result, or TimeoutError when it has not finished within `limit`. The task
// itself runs on to its end; only its result is dropped.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, Millis limit,
                           QString what = QStringLiteral("operation"));

namespace detail {
QCoro::Task<> discardResult(QCoro::Task<> task);
template <typename T>
QCoro::Task<> discardResult(QCoro::Task<T> task) {
    co_await task;
}

template <typename T>
QCoro::Task<> forwardInto(QCoro::Task<T> task, Promise<T> promise) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            promise.resolve();
        } else {
            promise.resolve(co_await task);
        }
    } catch (...) {
        promise.reject(std::current_exception());
    }
}
}  // namespace detail

template <typename T>
void runDetached(QCoro::Task<T> task, const QString& tag) {
    runDetached(detail::discardResult(std::move(task)), tag);
}

template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, Millis limit, QString what) {
    Promise<T> promise;
    Clock& clock = Clock::instance();
    const Clock::TimerId timer = clock.schedule(limit, [promise, what]() mutable {
        promise.reject(std::make_exception_ptr(TimeoutError(what + QStringLiteral(" timed out"))));
    });
    runDetached(detail::forwardInto(std::move(task), promise),
                QStringLiteral("[timeout] ") + what + u' ');
    // The clock is its environment's: one that ended before the task came back took the
    // timer with it.
    struct CancelTimer {
        Clock& clock;
        Clock::TimerId id;
        std::weak_ptr<void> clockOwner;
        ~CancelTimer() {
            if (!clockOwner.expired()) clock.cancel(id);
        }
    } cancelTimer{
        clock, timer,
        Environment::hasCurrent() ? Environment::current().lifetime() : std::weak_ptr<void>()};
    if constexpr (std::is_void_v<T>) {
        co_await promise;
    } else {
        co_return co_await promise;
    }
}

}  // namespace base
