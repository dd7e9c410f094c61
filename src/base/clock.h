#pragma once

#include <functional>

#include "base/date_time.h"

namespace base {

// The one source of time and of timers. Production uses SystemClock; tests install a
// FakeClock through the Environment and step it, so no test waits by sleeping.
class Clock {
public:
    using TimerId = quint64;

    virtual ~Clock() = default;

    [[nodiscard]] virtual DateTime now() const = 0;
    // Runs `fn` once after `delay` on the UI thread; the returned id cancels it.
    virtual TimerId schedule(Millis delay, std::function<void()> fn) = 0;
    virtual void cancel(TimerId id) = 0;

    // The current environment's clock (the system clock when there is no environment).
    [[nodiscard]] static Clock& instance();
};

class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;

    [[nodiscard]] DateTime now() const override;
    TimerId schedule(Millis delay, std::function<void()> fn) override;
    void cancel(TimerId id) override;

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace base
