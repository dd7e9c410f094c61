#pragma once

#include <atomic>
#include <memory>

#include "base/clock.h"

namespace backend::remote {

// This computer's clock set to the backend server's: the times the program writes and
// compares (a message's time, who is online, when a room's access runs out) are the
// server's, whatever this computer's clock says. Timers run on the system clock.
class ServerClock final : public base::Clock {
public:
    ServerClock() = default;

    [[nodiscard]] base::DateTime now() const override;
    TimerId schedule(base::Millis delay, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    // The server's clock minus this computer's.
    void setOffsetUs(qint64 offset) { offsetUs_ = offset; }
    [[nodiscard]] qint64 offsetUs() const { return offsetUs_; }

private:
    base::SystemClock system_;
    std::atomic<qint64> offsetUs_{0};
};

}  // namespace backend::remote
