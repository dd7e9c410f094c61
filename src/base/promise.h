#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace base {

// A one-shot result that callback-driven code fills in and a coroutine awaits: the bridge
// from signals, timers and listeners to QCoro tasks. Copies share the same state; any number
// of coroutines may await it, and each gets the result.
template <typename T>
class Promise final {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        bool done = false;
    };

public:
    Promise() : state_(std::make_shared<State>()) {}

    void resolve(T value) {
        if (state_->done) return;
        state_->value.emplace(std::move(value));
        finish();
    }
    void reject(std::exception_ptr error) {
        if (state_->done) return;
        state_->error = std::move(error);
        finish();
    }
    [[nodiscard]] bool isDone() const { return state_->done; }

    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->done; }
            void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
            T await_resume() {
                if (state->error) std::rethrow_exception(state->error);
                if constexpr (std::is_copy_constructible_v<T>) {
                    return *state->value;
                } else {
                    return std::move(*state->value);
                }
            }
        };
        return Awaiter{state_};
    }

private:
    void finish() {
        auto state = state_;  // keep alive while the waiter runs
        state->done = true;
        for (std::coroutine_handle<> h : std::exchange(state->waiters, {})) h.resume();
    }

    std::shared_ptr<State> state_;
};

template <>
class Promise<void> final {
public:
    void resolve() { inner_.resolve(true); }
    void reject(std::exception_ptr error) { inner_.reject(std::move(error)); }
    [[nodiscard]] bool isDone() const { return inner_.isDone(); }
    auto operator co_await() const {
        struct Awaiter {
            decltype(std::declval<const Promise<bool>&>().operator co_await()) inner;
            bool await_ready() const noexcept { return inner.await_ready(); }
            void await_suspend(std::coroutine_handle<> h) { inner.await_suspend(h); }
            void await_resume() { inner.await_resume(); }
        };
        return Awaiter{inner_.operator co_await()};
    }

private:
    Promise<bool> inner_;
};

}  // namespace base
