#pragma once

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace testing_support {

// Runs queued events (posted listener flushes, zero-delay timers) until none are left.
inline void pump(int rounds = 5) {
    for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Processes events until pred holds or the time-out passes; a guard against hangs, not a wait.
inline bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

namespace detail {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error,
                      bool* done) {
    try {
        value->emplace(co_await task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr* error, bool* done) {
    try {
        co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
}  // namespace detail

// The result of a task (its exception rethrown), running the event loop meanwhile.
// QCoro::waitFor would hang on a task that throws.
template <typename T>
T await(QCoro::Task<T>&& task, int timeoutMs = 10000) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::capture(std::move(task), &value, &error, &done);
    if (!waitUntil([&] { return done; }, timeoutMs))
        throw std::runtime_error("task did not finish in time");
    if (error) std::rethrow_exception(error);
    return std::move(*value);
}
inline void await(QCoro::Task<>&& task, int timeoutMs = 10000) {
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::captureVoid(std::move(task), &error, &done);
    if (!waitUntil([&] { return done; }, timeoutMs))
        throw std::runtime_error("task did not finish in time");
    if (error) std::rethrow_exception(error);
}

}  // namespace testing_support
