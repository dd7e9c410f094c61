/*
 * Maps each mute choice to its label and to an absolute end time: the timed ones count from the
 * given start, the other two are fixed instants.
 */
#include "features/chat/mute_choice.h"

#include <QDateTime>
#include <QTimeZone>

namespace mute_choice {

QList<Choice> all() {
    return {Choice::EightHours, Choice::OneWeek, Choice::Always, Choice::Unmute};
}

QString label(Choice choice) {
    switch (choice) {
        case Choice::EightHours:
            return QStringLiteral("For 8 hours");
        case Choice::OneWeek:
            return QStringLiteral("For 1 week");
        case Choice::Always:
            return QStringLiteral("Always");
        case Choice::Unmute:
            break;
    }
    return QStringLiteral("Unmute");
}

base::DateTime always() {
    return base::DateTime::fromQDateTime(
        QDateTime(QDate(9999, 1, 1), QTime(0, 0), QTimeZone::utc()));
}

base::DateTime until(Choice choice, base::DateTime startedAt) {
    switch (choice) {
        case Choice::EightHours:
            // 8 × 3,600 seconds.
            return startedAt + std::chrono::seconds(28'800);
        case Choice::OneWeek:
            // 7 × 86,400 seconds: a fixed span, so across a daylight-saving change the local end
            // time shifts.
            return startedAt + std::chrono::seconds(604'800);
        case Choice::Always:
            return always();
        case Choice::Unmute:
            break;
    }
    // Unmute leaves the switch and lands here, on a time long past.
    return base::DateTime::fromMillisecondsSinceEpoch(0);
}

}  // namespace mute_choice
