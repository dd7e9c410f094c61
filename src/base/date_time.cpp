/*
 * Converts between microsecond timestamps, Qt's millisecond date-times and ISO 8601 text. Parsing
 * and formatting handle the digits below a millisecond separately, while conversions to QDateTime
 * round down to the millisecond.
 */
#include "base/date_time.h"

#include <QTimeZone>

namespace base {

DateTime DateTime::fromQDateTime(const QDateTime& dt) {
    return fromMillisecondsSinceEpoch(dt.toMSecsSinceEpoch());
}

DateTime DateTime::fromIsoString(const QString& text) {
    QString t = text.trimmed();
    // QDateTime keeps milliseconds only; read the extra fraction digits ourselves.
    qint64 extraMicros = 0;
    const int dot = t.indexOf(u'.');
    if (dot >= 0) {
        int end = dot + 1;
        while (end < t.size() && t.at(end).isDigit()) ++end;
        QString frac = t.mid(dot + 1, end - dot - 1);
        // For "00.123456Z" the text keeps ".123" and 456 becomes the extra microseconds. Shorter
        // tails are padded, so ".1234" gives 400; digits past the sixth are dropped.
        if (frac.size() > 3) {
            QString micros = (frac.mid(3) + QStringLiteral("000")).left(3);
            extraMicros = micros.toLongLong();
        }
        t = t.left(dot) +
            (frac.isEmpty() ? QString() : u'.' + (frac + QStringLiteral("00")).left(3)) +
            t.mid(end);
    }
    const QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) return {};
    return fromMicrosecondsSinceEpoch(dt.toMSecsSinceEpoch() * 1000 + extraMicros);
}

QDateTime DateTime::toLocalTime() const {
    return QDateTime::fromMSecsSinceEpoch(toMillisecondsSinceEpoch()).toLocalTime();
}

QDateTime DateTime::toUtc() const {
    return QDateTime::fromMSecsSinceEpoch(toMillisecondsSinceEpoch(), QTimeZone::utc());
}

QString DateTime::toIsoString() const {
    // The remainder is kept non-negative for times before 1970: -1 gives 999999, which matches the
    // rounded-down second 23:59:59.
    const qint64 sub = ((us_ % 1000000) + 1000000) % 1000000;
    const QString base = toUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    return base + QStringLiteral(".%1Z").arg(sub, 6, 10, QLatin1Char('0'));
}

}  // namespace base
