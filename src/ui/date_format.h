#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include "base/date_time.h"

namespace ui {

// Dates and times written with fixed patterns and United States English names, whatever
// the system's language. A pattern is either one of the named skeletons ("jm", "yMMMd",
// "Hm", "MMMd", "MMMEd", ...) or pattern letters (y M L d E h H k K m s S a G) with other
// characters taken as they are and 'quoted' text kept literally ("EEE, MMM d · h:mm a").
class DateFormat final {
public:
    // Uses the date and time fields of `time` as they are: pass a local time.
    [[nodiscard]] static QString format(const QDateTime& time, QStringView pattern);
    // In the machine's local time.
    [[nodiscard]] static QString format(base::DateTime time, QStringView pattern);
    // The pattern a skeleton stands for in US English; any other pattern unchanged.
    [[nodiscard]] static QString expandSkeleton(QStringView pattern);
};

}  // namespace ui
