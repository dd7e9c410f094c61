/*
 * Adds an atomically held offset to the system clock's time; timers pass through unshifted, so a
 * new offset moves none.
 */
#include "backend/remote/server_clock.h"

namespace backend::remote {

base::DateTime ServerClock::now() const {
    return system_.now() + base::Micros(offsetUs_.load());
}

base::Clock::TimerId ServerClock::schedule(base::Millis delay, std::function<void()> fn) {
    return system_.schedule(delay, std::move(fn));
}

void ServerClock::cancel(TimerId id) {
    system_.cancel(id);
}

}  // namespace backend::remote
