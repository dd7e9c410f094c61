/*
 * Turns message lists, users, group membership and times into the ids and wording a conversation
 * shows. The functions keep no state and take the current time as an argument, so the same input
 * gives the same answer within one time zone. Comparisons of calendar days and the printed clock
 * times use local time.
 */
#include "features/chat/conversation_rules.h"

#include <QDateTime>
#include <QLocale>

namespace {

QString hhmm(const QDateTime& local) {
    return local.toString(QStringLiteral("HH:mm"));
}

const char* const kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

}  // namespace

std::optional<QString> ConversationRules::readMarkTarget(const QList<FsMessage>& ascending,
                                                         const QString& me) {
    if (ascending.isEmpty()) return std::nullopt;
    // The list runs from oldest to newest, so walking it backwards meets the newest message from
    // someone else first.
    for (auto it = ascending.crbegin(); it != ascending.crend(); ++it) {
        if (it->senderId != me) return it->id;
    }
    return ascending.last().id;
}

QString ConversationRules::senderLabel(const std::optional<FsUser>& user,
                                       const std::optional<QString>& contactName) {
    if (!user) return QStringLiteral("…");
    if (contactName && !contactName->isEmpty()) return *contactName;
    if (!user->phoneE164.isEmpty()) return user->phoneE164;
    if (!user->username.isEmpty()) return u'@' + user->username;
    return QStringLiteral("…");
}

std::optional<QString> ConversationRules::postingRefusal(bool isGroup, bool onlyAdminsCanMessage,
                                                         const std::optional<FsGroupMember>& mine,
                                                         base::DateTime now) {
    // Without a membership record there is nothing to judge, so no refusal is given.
    if (!isGroup || !mine) return std::nullopt;
    // The admin-only rule comes before the pause, so a paused non-admin in such a group reads this
    // text and no end time.
    if (onlyAdminsCanMessage && !mine->isAdmin())
        return QStringLiteral("Only admins can send messages");
    if (!mine->isPausedAt(now)) return std::nullopt;
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QDateTime end = mine->pausedUntil->toLocalTime();
    const bool today = end.date() == now.toLocalTime().date();
    // The weekday appears only when the pause ends on another day: "3:30 PM" for today, "Tue 3:30
    // PM" for a Tuesday that is not today.
    return QStringLiteral("An admin paused your posting until ") +
           us.toString(end, today ? QStringLiteral("h:mm AP") : QStringLiteral("ddd h:mm AP"));
}

bool ConversationRules::isOnline(const std::optional<base::DateTime>& lastSeen,
                                 base::DateTime now) {
    // Exactly 120 s is already offline; a last-seen time ahead of now gives a negative difference
    // and counts as online.
    return lastSeen && now - *lastSeen < kOnlineWindow;
}

QString ConversationRules::formatLastSeen(base::DateTime seen, base::DateTime now) {
    using namespace std::chrono;
    const qint64 seconds = duration_cast<std::chrono::seconds>(now - seen).count();
    // A time ahead of now gives negative seconds and ends here too.
    if (seconds < 60) return QStringLiteral("last seen just now");
    const qint64 minutes = seconds / 60;
    if (minutes < 60) return QStringLiteral("last seen %1 min ago").arg(minutes);
    const qint64 hours = minutes / 60;
    // Division rounds down, so 5 h 59 min reads "5 hours ago"; from 6 hours on, the clock time is
    // given instead.
    if (hours < 6)
        return QStringLiteral("last seen %1 %2 ago").arg(hours).arg(hours == 1 ? "hour" : "hours");
    const QDateTime t = seen.toLocalTime();
    const QDateTime today = now.toLocalTime();
    if (t.date() == today.date()) return QStringLiteral("last seen today at ") + hhmm(t);
    const QDateTime midnight(today.date(), QTime(0, 0), today.timeSpec());
    if (t.date() == midnight.addSecs(-24 * 3600).date())
        return QStringLiteral("last seen yesterday at ") + hhmm(t);
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the minus one.
    return QStringLiteral("last seen ") + QLatin1String(kWeekdays[t.date().dayOfWeek() - 1]) +
           u' ' + hhmm(t);
}

QString ConversationRules::initialFor(const FsUser& user) {
    if (!user.displayName.isEmpty()) return user.displayName.left(1).toUpper();
    if (!user.username.isEmpty()) return user.username.left(1).toUpper();
    // The leading "+" of an E.164 number is skipped, so "+49…" gives "4".
    for (const QChar c : user.phoneE164) {
        if (c.isDigit()) return QString(c);
    }
    return QStringLiteral("?");
}
