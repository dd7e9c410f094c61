#pragma once

#include <functional>

namespace base {

// The handle of a live stream's listener. Destroying it (or cancel()) ends the listening;
// a screen keeps its subscriptions as members so that closing it cancels them.
class Subscription final {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~Subscription() { cancel(); }

    Subscription(Subscription&& other) noexcept : cancel_(std::move(other.cancel_)) {
        other.cancel_ = nullptr;
    }
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::move(other.cancel_);
            other.cancel_ = nullptr;
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void cancel() {
        if (auto fn = std::move(cancel_)) {
            cancel_ = nullptr;
            fn();
        }
    }
    [[nodiscard]] bool isActive() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

}  // namespace base
