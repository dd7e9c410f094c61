#pragma once

#include <QList>
#include <memory>

#include "base/date_time.h"
#include "base/timer.h"

namespace backend::local {

class Engine;

// The backend's side of unanswered calls. Each invitee rings from the moment they were rung:
// the call's "startedAt", or "rungAt.<uid>" for someone added later. An invitee still
// "invited" when their time-out has passed becomes "missed"; a call still "ringing" when the
// last of its rings has timed out becomes "missed" (with "endedAt"). A call that is running
// stays running. It watches the calls that are not over and keeps one timer at the earliest
// deadline, on the environment's clock; with nothing ringing nothing runs. One per embedded
// backend is enough, and several (one per instance of the program) do no harm.
class MissedCallSweeper final {
public:
    static constexpr base::Millis kRingTimeout{60'000};
    // After a sweep that could not mark a call, the next try.
    static constexpr base::Millis kRetryInterval{5'000};

    explicit MissedCallSweeper(std::shared_ptr<Engine> store,
                               base::Millis ringTimeout = kRingTimeout,
                               base::Millis retryInterval = kRetryInterval);
    ~MissedCallSweeper();
    MissedCallSweeper(const MissedCallSweeper&) = delete;
    MissedCallSweeper& operator=(const MissedCallSweeper&) = delete;

    void start();
    void stop();
    // Marks the overdue invitees and calls now; how many calls it changed.
    int sweep();

private:
    void arm();

    std::shared_ptr<Engine> store_;
    base::Millis ringTimeout_;
    base::Millis retryInterval_;
    base::Timer timer_;
    quint64 listener_ = 0;
    QList<base::DateTime> deadlines_;  // of each ring and unanswered call
    int lost_ = 0;                     // marks the last sweep could not write
};

}  // namespace backend::local
