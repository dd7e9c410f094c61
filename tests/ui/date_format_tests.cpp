/*
 * Checks the US English text that ui::DateFormat writes for a pattern and a time. A table of
 * PatternCase rows drives one parameterised test, which parses the time, formats it and compares
 * the text. Two separate tests cover base::DateTime input and the expansion of short forms such as
 * "jm".
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include "ui/date_format.h"

namespace {

// One row of the table. The pointers refer to string literals, which last for the whole run, so
// cases can be copied freely. The pattern and the expected text may hold characters such as "·"
// and are treated as UTF-8, while the time is plain ASCII.
struct PatternCase {
    const char* pattern;
    const char* when;  // ISO local date-time
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PatternCase. Without it, a failing case would be printed as raw bytes.
void PrintTo(const PatternCase& c, std::ostream* os) {
    *os << c.pattern << " @ " << c.when;
}

class DatePattern : public ::testing::TestWithParam<PatternCase> {};

// On the 12-hour clock both midnight and noon are written as 12, so 00:00 gives "12:00 AM" under
// "jm" but "00:00" under "HH:mm". Quoted text is copied as it is and a doubled quote inside it
// stands for one: "'at' h 'o''clock'" at 22:00 gives "at 10 o'clock".
TEST_P(DatePattern, WritesUsEnglish) {
    const PatternCase& c = GetParam();
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(c.when), Qt::ISODate);
    // Stops the case when its time is mistyped, which would otherwise show up as a puzzling
    // formatting mismatch.
    ASSERT_TRUE(when.isValid());
    EXPECT_EQ(ui::DateFormat::format(when, QString::fromUtf8(c.pattern)).toStdString(),
              std::string(c.expected));
}

// Every pattern the screens use, around the edges of the clock and the calendar.
INSTANTIATE_TEST_SUITE_P(
    Patterns, DatePattern,
    ::testing::Values(
        PatternCase{"jm", "2025-03-04T15:05:00", "3:05 PM"},
        PatternCase{"jm", "2025-03-04T00:00:00", "12:00 AM"},
        PatternCase{"jm", "2025-03-04T12:30:00", "12:30 PM"},
        PatternCase{"jm", "2025-03-04T11:59:00", "11:59 AM"},
        PatternCase{"h:mm a", "2025-03-04T09:07:00", "9:07 AM"},
        PatternCase{"HH:mm", "2025-03-04T09:05:00", "09:05"},
        PatternCase{"HH:mm", "2025-03-04T23:59:00", "23:59"},
        PatternCase{"HH:mm", "2025-03-04T00:00:00", "00:00"},
        PatternCase{"Hm", "2025-03-04T07:08:00", "07:08"},
        PatternCase{"EEE", "2025-03-09T10:00:00", "Sun"},
        PatternCase{"EEEE", "2025-03-10T10:00:00", "Monday"},
        PatternCase{"MMM d", "2025-03-04T10:00:00", "Mar 4"},
        PatternCase{"MMM d", "2026-12-31T10:00:00", "Dec 31"},
        PatternCase{"MMM d, yyyy", "2025-09-30T10:00:00", "Sep 30, 2025"},
        PatternCase{"MMM yyyy", "2024-02-29T10:00:00", "Feb 2024"},
        PatternCase{"yMMMd", "2025-03-04T10:00:00", "Mar 4, 2025"},
        PatternCase{"EEE, MMM d", "2025-03-04T10:00:00", "Tue, Mar 4"},
        PatternCase{"EEE MMM d, h:mm a", "2025-03-04T15:05:00", "Tue Mar 4, 3:05 PM"},
        PatternCase{"EEE, MMM d · h:mm a", "2025-03-04T15:05:00", "Tue, Mar 4 · 3:05 PM"},
        PatternCase{"EEE, MMM d • h:mm a", "2025-01-01T00:01:00", "Wed, Jan 1 • 12:01 AM"},
        PatternCase{"MMM d, yyyy · h:mm a", "2025-11-20T18:45:00", "Nov 20, 2025 · 6:45 PM"},
        PatternCase{"MMMM d, y", "2025-05-02T10:00:00", "May 2, 2025"},
        PatternCase{"dd/MM/yy", "2025-05-02T10:00:00", "02/05/25"},
        PatternCase{"'at' h 'o''clock'", "2025-05-02T22:00:00", "at 10 o'clock"},
        PatternCase{"mm:ss", "2025-05-02T22:03:09", "03:09"}));

// The time is built from the local wall clock and must come back as 3:05 PM, so the expected text
// is the same in whatever zone the machine runs.
TEST(DateFormatTest, BaseTimesAreWrittenInLocalTime) {
    const QDateTime local = QDateTime(QDate(2025, 3, 4), QTime(15, 5), Qt::LocalTime);
    const base::DateTime t = base::DateTime::fromQDateTime(local);
    EXPECT_EQ(ui::DateFormat::format(t, u"EEE, MMM d · h:mm a"),
              QStringLiteral("Tue, Mar 4 · 3:05 PM"));
}

// The first two are short forms and get spelled out, while "MMM d" has no expansion and comes back
// unchanged. The lone "y" still writes the full year, as the "yMMMd" row above shows with "Mar 4,
// 2025".
TEST(DateFormatTest, SkeletonsThatArePlainPatternsStayAsTheyAre) {
    EXPECT_EQ(ui::DateFormat::expandSkeleton(u"jm"), QStringLiteral("h:mm a"));
    EXPECT_EQ(ui::DateFormat::expandSkeleton(u"yMMMd"), QStringLiteral("MMM d, y"));
    EXPECT_EQ(ui::DateFormat::expandSkeleton(u"MMM d"), QStringLiteral("MMM d"));
}

}  // namespace
