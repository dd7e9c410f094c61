/*
 * Turns a call record into the words and decisions of the call log, without state of its own.
 * Everything is seen from `me`: direction first separates my own calls from those that reached me,
 * using the call's status and my entry among the participants, and outcome then tells how the
 * other side responded to mine. The subtitles join these with the talk time and the age of the
 * call. Without a signed-in user, no call counts as outgoing.
 */
#include "features/home/tabs/call_texts.h"

#include <algorithm>

#include "ui/date_format.h"

namespace {

constexpr qint64 kMinuteUs = qint64(60) * 1000000;
constexpr qint64 kHourUs = 60 * kMinuteUs;
constexpr qint64 kDayUs = 24 * kHourUs;

}  // namespace

bool CallTexts::wasMyOutgoing(const FsCall& call, const std::optional<QString>& me) {
    return me && call.callerId == *me;
}

QString CallTexts::peerUid(const FsCall& call, const std::optional<QString>& me) {
    if (!me || call.callerId != *me) return call.callerId;
    if (!call.calleeId.isEmpty()) return call.calleeId;
    if (!call.inviteeIds.isEmpty()) return call.inviteeIds.first();
    return {};
}

bool CallTexts::isDeclinedByMe(const FsCall& call, const std::optional<QString>& me) {
    if (wasMyOutgoing(call, me)) return false;
    // No entry, or no signed-in user, gives an empty string, which matches none of the states
    // below.
    const QString mine = me ? call.participants.value(*me) : QString();
    if (mine == QLatin1String(call_participant::kDeclined)) return true;
    // A one-to-one call turned down by a client that wrote only the status.
    return call.status == CallStatus::Rejected && !call.isGroup() &&
           mine != QLatin1String(call_participant::kJoined) &&
           mine != QLatin1String(call_participant::kLeft);
}

bool CallTexts::isMissed(const FsCall& call, const std::optional<QString>& me) {
    if (wasMyOutgoing(call, me) || isDeclinedByMe(call, me)) return false;
    if (call.status == CallStatus::Missed) return true;
    // Over while my entry still says invited: the caller gave up before I answered; or my own
    // ring timed out while the call went on for the others.
    const QString mine = me ? call.participants.value(*me) : QString();
    return (call.isOver() && mine == QLatin1String(call_participant::kInvited)) ||
           mine == QLatin1String(call_participant::kMissed);
}

CallTexts::Direction CallTexts::direction(const FsCall& call, const std::optional<QString>& me) {
    // My own calls fail both tests, and isMissed excludes declined calls, so the cases do not
    // overlap.
    if (isDeclinedByMe(call, me)) return Direction::Declined;
    if (isMissed(call, me)) return Direction::Missed;
    return wasMyOutgoing(call, me) ? Direction::Outgoing : Direction::Incoming;
}

CallTexts::Outcome CallTexts::outcome(const FsCall& call) {
    const QString callee = call.calleeId.isEmpty() ? call.inviteeIds.value(0) : call.calleeId;
    const QString state = call.participants.value(callee);
    // Declined is tested before answered, so a rejected status wins even if an answer time is
    // recorded.
    if (state == QLatin1String(call_participant::kDeclined) || call.status == CallStatus::Rejected)
        return Outcome::Declined;
    if (call.answeredAt || call.status == CallStatus::Answered ||
        state == QLatin1String(call_participant::kJoined) ||
        state == QLatin1String(call_participant::kLeft))
        return Outcome::Answered;
    return call.isOver() ? Outcome::NoAnswer : Outcome::Ringing;
}

// Counted from the media, not the answer: an answered call whose rooms never started has
// no length to tell.
std::optional<base::Micros> CallTexts::talkTime(const FsCall& call) {
    if (!call.connectedAt || !call.endedAt || !call.isOver()) return std::nullopt;
    // An end stamped before the connection would give a negative length; it counts as zero.
    return std::max(base::Micros(0), *call.endedAt - *call.connectedAt);
}

// Fractions of a second are dropped, and from an hour on the seconds too: 45 s is "45 sec", 120 s
// "2 min", 125 s "2 min 5 sec", 3725 s "1 hr 2 min".
QString CallTexts::duration(base::Micros length) {
    const qint64 seconds = length.count() / 1000000;
    if (seconds < 60) return QString::number(seconds) + QStringLiteral(" sec");
    const qint64 minutes = seconds / 60;
    if (minutes < 60) {
        const qint64 rest = seconds % 60;
        return QString::number(minutes) + QStringLiteral(" min") +
               (rest ? QStringLiteral(" ") + QString::number(rest) + QStringLiteral(" sec")
                     : QString());
    }
    const qint64 restMinutes = minutes % 60;
    return QString::number(minutes / 60) + QStringLiteral(" hr") +
           (restMinutes
                ? QStringLiteral(" ") + QString::number(restMinutes) + QStringLiteral(" min")
                : QString());
}

// The limits count elapsed time, not calendar days: 23 hours ago shows the clock time even if that
// was yesterday. Up to 6 whole days give the weekday, 7 or more the date. A start later than `now`
// gives a negative span and reads "now".
QString CallTexts::relative(base::DateTime start, base::DateTime now) {
    const qint64 elapsed = (now - start).count();
    if (elapsed < kMinuteUs) return QStringLiteral("now");
    if (elapsed < kHourUs) return QString::number(elapsed / kMinuteUs) + QStringLiteral("m ago");
    if (elapsed < kDayUs) return ui::DateFormat::format(start, u"HH:mm");
    if (elapsed / kDayUs > 6) return ui::DateFormat::format(start, u"MMM d");
    return ui::DateFormat::format(start, u"EEE");
}

// The name saved in the phone book comes first, then the number itself; the display name is used
// only for a user without a number. "…" stands in while there is no record.
QString CallTexts::peerName(const std::optional<FsUser>& peer, const PhoneBookName& nameFor) {
    if (!peer) return QStringLiteral("…");
    if (!peer->phoneE164.isEmpty()) {
        if (nameFor) {
            if (const std::optional<QString> saved = nameFor(peer->phoneE164)) return *saved;
        }
        return peer->phoneE164;
    }
    if (!peer->displayName.isEmpty()) return peer->displayName;
    return QStringLiteral("@") + peer->username;
}

QString CallTexts::directSubtitle(const FsCall& call, const std::optional<QString>& me,
                                  base::DateTime now) {
    const bool video = call.type == CallType::Video;
    const QString dot = QStringLiteral(" · ");
    const std::optional<base::Micros> talked = talkTime(call);
    QString text;
    switch (direction(call, me)) {
        case Direction::Missed:
            text = video ? QStringLiteral("Missed video") : QStringLiteral("Missed");
            break;
        case Direction::Declined:
            text = video ? QStringLiteral("Declined video") : QStringLiteral("Declined");
            break;
        case Direction::Outgoing:
            text = video ? QStringLiteral("Outgoing video") : QStringLiteral("Outgoing");
            switch (outcome(call)) {
                case Outcome::Answered:
                    // An answered call may have no talk time, when the media never connected; then
                    // only the direction and the age are shown.
                    if (talked) text += dot + duration(*talked);
                    break;
                case Outcome::Declined:
                    text += dot + QStringLiteral("Declined");
                    break;
                case Outcome::NoAnswer:
                    text += dot + QStringLiteral("No answer");
                    break;
                case Outcome::Ringing:
                    break;
            }
            break;
        case Direction::Incoming:
            text = video ? QStringLiteral("Incoming video") : QStringLiteral("Incoming");
            if (talked) text += dot + duration(*talked);
            break;
    }
    // The row delegate looks for this separator and time at the end to keep them when it shortens
    // the line, so a change here has to be made there too.
    return text + dot + relative(call.startedAt, now);
}

QString CallTexts::groupTitle(const std::optional<FsChat>& chat) {
    if (chat && chat->title && !chat->title->isEmpty()) return *chat->title;
    return QStringLiteral("Group call");
}

QString CallTexts::groupSubtitle(const FsCall& call, const std::optional<QString>& me,
                                 base::DateTime now) {
    const bool video = call.type == CallType::Video;
    QString text;
    if (wasMyOutgoing(call, me))
        text = video ? QStringLiteral("Started video group call")
                     : QStringLiteral("Started group call");
    else if (isDeclinedByMe(call, me))
        text = video ? QStringLiteral("Declined group video call")
                     : QStringLiteral("Declined group call");
    else
        text = video ? QStringLiteral("Group video call") : QStringLiteral("Group call");
    return text + QStringLiteral(" · ") + relative(call.startedAt, now);
}

// Everyone in the call but me, in the stored order; with nobody signed in, no member is left out.
QStringList CallTexts::groupRingTargets(const FsCall& call, const std::optional<QString>& me) {
    QStringList out;
    for (const QString& uid : call.memberIds) {
        if (!me || uid != *me) out.append(uid);
    }
    return out;
}

bool CallTexts::canCallBack(const FsCall& call, const std::optional<QString>& me) {
    if (!me) return false;
    // A group is called back through its chat, so a group call without a chat id can't be
    // returned, even if its members are known.
    if (call.isGroup()) return call.chatId.has_value();
    return !peerUid(call, me).isEmpty();
}
