/*
 * Keeps pending timers in a map sorted by due time, then id, so advance() fires from the front and
 * timers due together run in scheduling order.
 */
#include "base/fake_clock.h"

namespace base {

FakeClock::FakeClock(DateTime start) : now_(start) {}

Clock::TimerId FakeClock::schedule(Millis delay, std::function<void()> fn) {
    const TimerId id = nextId_++;
    const qint64 due = (now_ + std::max(Millis(0), delay)).toMicrosecondsSinceEpoch();
    timers_.emplace(std::make_pair(due, id), std::move(fn));
    return id;
}

void FakeClock::cancel(TimerId id) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->first.second == id) {
            timers_.erase(it);
            return;
        }
    }
}

void FakeClock::advance(Millis by) {
    const DateTime end = now_ + by;
    while (!timers_.empty()) {
        auto it = timers_.begin();
        if (it->first.first > end.toMicrosecondsSinceEpoch()) break;
        // After setNow() has jumped past a due time, the clock must not run back to it.
        now_ = std::max(now_, DateTime::fromMicrosecondsSinceEpoch(it->first.first));
        auto fn = std::move(it->second);
        // Erased before the call, since fn may itself schedule or cancel timers.
        timers_.erase(it);
        fn();
    }
    now_ = std::max(now_, end);
}

}  // namespace base
