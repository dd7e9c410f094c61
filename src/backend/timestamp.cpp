#include "backend/timestamp.h"

#include <algorithm>
#include <limits>

namespace backend {

Timestamp Timestamp::fromDateTime(base::DateTime t) {
    const qint64 us = t.toMicrosecondsSinceEpoch();
    qint64 secs = us / 1'000'000;
    qint64 rem = us % 1'000'000;
    if (rem < 0) {
        rem += 1'000'000;
        secs -= 1;
    }
    return Timestamp{secs, qint32(rem * 1000)};
}

base::DateTime Timestamp::toDateTime() const {
    // A stored value may hold any seconds; past what microseconds can count it saturates.
    constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 1'000'000 - 3;
    const qint64 clamped = std::clamp(seconds, -kLimit, kLimit);
    return base::DateTime::fromMicrosecondsSinceEpoch(clamped * 1'000'000 + nanoseconds / 1000);
}

}  // namespace backend
