#include "features/home/tabs/call_texts.h"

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

bool CallTexts::isMissed(const FsCall& call, const std::optional<QString>& me) {
    return !wasMyOutgoing(call, me) &&
           (call.status == CallStatus::Missed || call.status == CallStatus::Rejected);
}

CallTexts::Direction CallTexts::direction(const FsCall& call, const std::optional<QString>& me) {
    if (isMissed(call, me)) return Direction::Missed;
    return wasMyOutgoing(call, me) ? Direction::Outgoing : Direction::Incoming;
}

QString CallTexts::relative(base::DateTime start, base::DateTime now) {
    const qint64 elapsed = (now - start).count();
    if (elapsed < kMinuteUs) return QStringLiteral("now");
    if (elapsed < kHourUs) return QString::number(elapsed / kMinuteUs) + QStringLiteral("m ago");
    if (elapsed < kDayUs) return ui::DateFormat::format(start, u"HH:mm");
    if (elapsed / kDayUs > 6) return ui::DateFormat::format(start, u"MMM d");
    return ui::DateFormat::format(start, u"EEE");
}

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
    QString text;
    switch (direction(call, me)) {
        case Direction::Missed:
            text = video ? QStringLiteral("Missed video") : QStringLiteral("Missed");
            break;
        case Direction::Outgoing:
            text = video ? QStringLiteral("Outgoing video") : QStringLiteral("Outgoing");
            break;
        case Direction::Incoming:
            text = video ? QStringLiteral("Incoming video") : QStringLiteral("Incoming");
            break;
    }
    return text + QStringLiteral(" · ") + relative(call.startedAt, now);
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
    else
        text = video ? QStringLiteral("Group video call") : QStringLiteral("Group call");
    return text + QStringLiteral(" · ") + relative(call.startedAt, now);
}

QStringList CallTexts::groupRingTargets(const FsCall& call, const std::optional<QString>& me) {
    QStringList out;
    for (const QString& uid : call.memberIds) {
        if (!me || uid != *me) out.append(uid);
    }
    return out;
}

bool CallTexts::canCallBack(const FsCall& call, const std::optional<QString>& me) {
    if (!me) return false;
    if (call.isGroup()) return call.chatId.has_value();
    return !peerUid(call, me).isEmpty();
}
