#pragma once

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QtTest/QTest>
#include <exception>
#include <memory>
#include <optional>

namespace platform_test {

template <typename T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <>
struct Outcome<void> {
    bool done = false;
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            out->value.emplace(co_await task);
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Runs the event loop until the task ends (at most `timeoutMs`) and gives its result or
// rethrows its failure. A task still running at the time-out fails the test.
template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 10000) {
    auto out = std::make_shared<Outcome<T>>();
    settle(std::move(task), out);
    if (!out->done && !QTest::qWaitFor([&] { return out->done; }, timeoutMs)) {
        throw std::runtime_error("task did not finish in time");
    }
    if (out->error) std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<T>) return std::move(*out->value);
}

}  // namespace platform_test
