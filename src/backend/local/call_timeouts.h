#pragma once

#include <memory>

#include "base/date_time.h"
#include "base/timer.h"

namespace backend::local {

class Engine;

// The backend's side of unanswered calls: a call still "ringing" when its time-out has passed
// since "startedAt" becomes "missed" (with "endedAt"). Runs on the environment's clock; one per
// embedded backend is enough, and several (one per instance of the program) do no harm.
class MissedCallSweeper final {
public:
    static constexpr base::Millis kRingTimeout{60'000};
    static constexpr base::Millis kSweepInterval{5'000};

    explicit MissedCallSweeper(std::shared_ptr<Engine> store,
                               base::Millis ringTimeout = kRingTimeout,
                               base::Millis sweepInterval = kSweepInterval);

    void start();
    void stop();
    // Marks the overdue calls now; how many it marked.
    int sweep();

private:
    std::shared_ptr<Engine> store_;
    base::Millis ringTimeout_;
    base::Millis sweepInterval_;
    base::Timer timer_;
};

}  // namespace backend::local
