#include "backend/timestamp.h"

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
    return base::DateTime::fromMicrosecondsSinceEpoch(seconds * 1'000'000 + nanoseconds / 1000);
}

}  // namespace backend
