#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <compare>

namespace base {

using Micros = std::chrono::microseconds;
using Millis = std::chrono::milliseconds;

// A point in time with microsecond resolution. QDateTime stops at milliseconds, and the
// backend's timestamps keep microseconds, so the program carries its own type.
class DateTime final {
public:
    constexpr DateTime() = default;

    [[nodiscard]] static constexpr DateTime fromMicrosecondsSinceEpoch(qint64 us) {
        DateTime t;
        t.us_ = us;
        return t;
    }
    [[nodiscard]] static constexpr DateTime fromMillisecondsSinceEpoch(qint64 ms) {
        return fromMicrosecondsSinceEpoch(ms * 1000);
    }
    [[nodiscard]] static DateTime fromQDateTime(const QDateTime& dt);
    // Parses ISO 8601 ("2026-01-02T10:00:00.123456Z"); an invalid text gives the epoch.
    [[nodiscard]] static DateTime fromIsoString(const QString& text);

    [[nodiscard]] constexpr qint64 toMicrosecondsSinceEpoch() const { return us_; }
    [[nodiscard]] constexpr qint64 toMillisecondsSinceEpoch() const {
        return us_ >= 0 ? us_ / 1000 : -((-us_ + 999) / 1000);
    }
    [[nodiscard]] QDateTime toLocalTime() const;
    [[nodiscard]] QDateTime toUtc() const;
    [[nodiscard]] QString toIsoString() const;

    constexpr DateTime operator+(Micros d) const {
        return fromMicrosecondsSinceEpoch(us_ + d.count());
    }
    constexpr DateTime operator-(Micros d) const {
        return fromMicrosecondsSinceEpoch(us_ - d.count());
    }
    constexpr Micros operator-(DateTime other) const { return Micros(us_ - other.us_); }
    constexpr auto operator<=>(const DateTime&) const = default;

private:
    qint64 us_ = 0;
};

}  // namespace base
