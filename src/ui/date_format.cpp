/*
 * Writes dates and times by walking a pattern and replacing each run of one letter with a field of
 * that length. format() first has expandSkeleton() swap a skeleton such as "yMMMd" for its
 * pattern, then copies quoted text and other characters and hands the letter runs to field(). The
 * base::DateTime overload converts to local time and joins the same path. Month and weekday names
 * come from the English tables here, so the system locale plays no part.
 */
#include "ui/date_format.h"

#include <array>

namespace ui {
namespace {

struct Skeleton {
    const char* skeleton;
    const char* pattern;
};

// The US English patterns of the skeletons the program uses (and their near kin).
constexpr std::array kSkeletons = {
    Skeleton{"j", "h a"},
    Skeleton{"jm", "h:mm a"},
    Skeleton{"jms", "h:mm:ss a"},
    Skeleton{"hm", "h:mm a"},
    Skeleton{"hms", "h:mm:ss a"},
    Skeleton{"Hm", "HH:mm"},
    Skeleton{"Hms", "HH:mm:ss"},
    Skeleton{"ms", "mm:ss"},
    Skeleton{"E", "EEE"},
    Skeleton{"MEd", "EEE, M/d"},
    Skeleton{"Md", "M/d"},
    Skeleton{"MMMd", "MMM d"},
    Skeleton{"MMMEd", "EEE, MMM d"},
    Skeleton{"MMMMd", "MMMM d"},
    Skeleton{"MMMMEEEEd", "EEEE, MMMM d"},
    Skeleton{"yM", "M/y"},
    Skeleton{"yMd", "M/d/y"},
    Skeleton{"yMEd", "EEE, M/d/y"},
    Skeleton{"yMMM", "MMM y"},
    Skeleton{"yMMMd", "MMM d, y"},
    Skeleton{"yMMMEd", "EEE, MMM d, y"},
    Skeleton{"yMMMM", "MMMM y"},
    Skeleton{"yMMMMd", "MMMM d, y"},
    Skeleton{"yMMMMEEEEd", "EEEE, MMMM d, y"},
};

constexpr std::array<const char*, 12> kMonths = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};
// Monday comes first because QDate::dayOfWeek() numbers the days from Monday as 1.
constexpr std::array<const char*, 7> kWeekdays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                  "Friday", "Saturday", "Sunday"};

// `width` is a minimum: 7 at width 2 gives "07", while 2024 at width 1 stays "2024".
QString padded(int value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// "Wednesday" is whole at count 4, "W" from 5 up and "Wed" at any smaller count, so "E" and "EEE"
// look alike.
QString name(const char* full, int count) {
    const QString text = QString::fromLatin1(full);
    if (count == 4) return text;
    if (count >= 5) return text.left(1);
    return text.left(3);
}

// Expects a valid `t`: its month and weekday count from 1, hence the subtraction before each table
// lookup.
QString field(QChar letter, int count, const QDateTime& t) {
    const QDate date = t.date();
    const QTime time = t.time();
    switch (letter.unicode()) {
        case 'G':
            return date.year() > 0 ? QStringLiteral("AD") : QStringLiteral("BC");
        case 'y':
            if (count == 2) return padded(date.year() % 100, 2);
            return padded(date.year(), count);
        case 'M':
        case 'L':
            if (count >= 3) return name(kMonths[size_t(date.month() - 1)], count);
            return padded(date.month(), count);
        case 'd':
            return padded(date.day(), count);
        case 'E':
            return name(kWeekdays[size_t(date.dayOfWeek() - 1)], count);
        case 'h': {
            // The 12-hour clock has no hour 0: midnight and noon both give 12, and 15 gives 3.
            const int h = time.hour() % 12;
            return padded(h == 0 ? 12 : h, count);
        }
        case 'H':
            return padded(time.hour(), count);
        case 'k':
            // Counts 1 to 24, so midnight is 24; 'K' below counts 0 to 11.
            return padded(time.hour() == 0 ? 24 : time.hour(), count);
        case 'K':
            return padded(time.hour() % 12, count);
        case 'm':
            return padded(time.minute(), count);
        case 's':
            return padded(time.second(), count);
        case 'S':
            // These are digits of a fraction, so they are cut or extended on the right: 7 ms gives
            // "0" for S, "007" for SSS and "0070" for SSSS.
            return padded(time.msec(), 3).left(count).leftJustified(count, QLatin1Char('0'));
        case 'a':
            return time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
        default:
            return QString(count, letter);
    }
}

bool isPatternLetter(QChar c) {
    return QStringView(u"GyMLdEhHkKmsSa").contains(c);
}

}  // namespace

QString DateFormat::expandSkeleton(QStringView pattern) {
    // The whole pattern has to equal a skeleton's name; a skeleton inside a longer pattern is not
    // expanded.
    for (const Skeleton& s : kSkeletons) {
        if (pattern == QLatin1String(s.skeleton)) return QString::fromLatin1(s.pattern);
    }
    return pattern.toString();
}

QString DateFormat::format(const QDateTime& time, QStringView pattern) {
    const QString expanded = expandSkeleton(pattern);
    QString out;
    out.reserve(expanded.size() + 8);
    for (qsizetype i = 0; i < expanded.size();) {
        const QChar c = expanded[i];
        if (c == QLatin1Char('\'')) {
            // '' is a quote; 'text' is literal text.
            if (i + 1 < expanded.size() && expanded[i + 1] == QLatin1Char('\'')) {
                out += QLatin1Char('\'');
                i += 2;
                continue;
            }
            // Copies up to the closing quote, with a doubled quote inside standing for one: at
            // 3:00, "h 'o''clock'" gives "3 o'clock". If the closing quote is absent, the rest of
            // the pattern is literal.
            qsizetype j = i + 1;
            while (j < expanded.size()) {
                if (expanded[j] == QLatin1Char('\'')) {
                    if (j + 1 < expanded.size() && expanded[j + 1] == QLatin1Char('\'')) {
                        out += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                out += expanded[j++];
            }
            i = j + 1;
            continue;
        }
        if (isPatternLetter(c)) {
            qsizetype j = i;
            while (j < expanded.size() && expanded[j] == c) ++j;
            // The run's length selects the form: "MMM" calls field() once with count 3, not three
            // times.
            out += field(c, int(j - i), time);
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

QString DateFormat::format(base::DateTime time, QStringView pattern) {
    return format(time.toLocalTime(), pattern);
}

}  // namespace ui
