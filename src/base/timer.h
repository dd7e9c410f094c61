#pragma once

#include <functional>
#include <memory>

#include "base/clock.h"
#include "base/environment.h"

namespace base {

// A single-shot or repeating timer on the environment's clock. Its owner holds it as a
// member; destroying it stops it, so a callback never outlives the object that set it.
class Timer final {
public:
    Timer();
    explicit Timer(Clock& clock);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start(Millis interval, std::function<void()> onTimeout, bool repeating = false);
    void stop();
    [[nodiscard]] bool isActive() const { return id_ != 0; }

private:
    void arm();

    // The environment's clock stays while this timer does: a task left running past its
    // environment (a test's, at its end) still stops its timers on a live clock.
    std::shared_ptr<Clock> kept_;
    Clock& clock_;
    Clock::TimerId id_ = 0;
    Millis interval_{0};
    bool repeating_ = false;
    std::function<void()> onTimeout_;
    Environment::Ref env_;
};

}  // namespace base
