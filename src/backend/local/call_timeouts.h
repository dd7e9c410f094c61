#pragma once

#include <QList>
#include <memory>

#include "backend/timestamp.h"
#include "base/date_time.h"
#include "base/timer.h"

namespace backend::local {

class Engine;

// The backend's side of unanswered calls: a call still "ringing" when its time-out has passed
// since "startedAt" becomes "missed" (with "endedAt"). It watches the ringing calls and keeps
// one timer at the earliest of their deadlines, on the environment's clock; with no call
// ringing nothing runs. One per embedded backend is enough, and several (one per instance of
// the program) do no harm.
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
    // Marks the overdue calls now; how many it marked.
    int sweep();

private:
    void arm();

    std::shared_ptr<Engine> store_;
    base::Millis ringTimeout_;
    base::Millis retryInterval_;
    base::Timer timer_;
    quint64 listener_ = 0;
    QList<Timestamp> ringingSince_;  // "startedAt" of the calls ringing now
};

}  // namespace backend::local
