#pragma once

#include <map>

#include "base/clock.h"

namespace base {

// A clock that moves only when a test says so. advance() fires due timers in time order,
// each with now() at its own due time, including timers scheduled by the ones that fire.
class FakeClock final : public Clock {
public:
    explicit FakeClock(
        DateTime start = DateTime::fromIsoString(QStringLiteral("2026-12-15T10:00:00Z")));

    [[nodiscard]] DateTime now() const override { return now_; }
    TimerId schedule(Millis delay, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    void advance(Millis by);
    // Moves the time without firing timers (a jump of the wall clock).
    void setNow(DateTime t) { now_ = t; }
    [[nodiscard]] int pendingTimers() const { return static_cast<int>(timers_.size()); }

private:
    DateTime now_;
    TimerId nextId_ = 1;
    std::map<std::pair<qint64, TimerId>, std::function<void()>> timers_;
};

}  // namespace base
