#pragma once

#include <QtGlobal>
#include <compare>

#include "base/date_time.h"

namespace backend {

// The backend's timestamp: seconds and nanoseconds since the epoch (UTC).
struct Timestamp final {
    qint64 seconds = 0;
    qint32 nanoseconds = 0;  // 0 ... 999'999'999

    [[nodiscard]] static Timestamp fromDateTime(base::DateTime t);
    [[nodiscard]] base::DateTime toDateTime() const;  // microseconds kept, the rest dropped
    constexpr auto operator<=>(const Timestamp&) const = default;
};

}  // namespace backend
