/*
 * Runs a callback through the environment captured at construction, with one clock entry pending
 * at most; id_ is zero when none is.
 */
#include "base/timer.h"

namespace base {

namespace {

std::shared_ptr<Clock> currentClock() {
    return Environment::hasCurrent() ? Environment::current().sharedClock() : nullptr;
}

}  // namespace

// kept_ is declared before clock_, which refers into it.
Timer::Timer()
    : kept_(currentClock()),
      clock_(kept_ ? *kept_ : Clock::instance()),
      env_(Environment::currentRef()) {}

Timer::Timer(Clock& clock) : clock_(clock), env_(Environment::currentRef()) {}

Timer::~Timer() {
    stop();
}

void Timer::start(Millis interval, std::function<void()> onTimeout, bool repeating) {
    stop();
    interval_ = interval;
    repeating_ = repeating;
    onTimeout_ = std::move(onTimeout);
    arm();
}

void Timer::stop() {
    if (id_ != 0) clock_.cancel(id_);
    id_ = 0;
}

void Timer::arm() {
    id_ = clock_.schedule(interval_, [this] {
        id_ = 0;
        // Armed again before the callback runs, so a stop() inside it cancels the next round
        // instead of being undone afterwards.
        if (repeating_) arm();
        // Copy: the callback may restart or stop this timer.
        auto fn = onTimeout_;
        if (fn) env_.run(fn);
    });
}

}  // namespace base
