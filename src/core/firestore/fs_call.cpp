/*
 * Converts calls between stored fields and FsCall, and works out whether a call still rings for
 * one member. Reading fills in what a document leaves out, so later code can rely on invitees,
 * members and a room name. Enum values travel as the names given by callTypeName and
 * callStatusName, which reading compares against as well.
 */
#include "core/firestore/fs_call.h"

#include "base/clock.h"
#include "core/firestore/field_reader.h"

namespace {

// A participant state that is not a string is kept as its debug text, so it does not fail the
// whole call.
QString asText(const backend::Value& v) {
    if (auto s = v.asString()) return *s;
    return v.debugString();
}

}  // namespace

QString callTypeName(CallType type) {
    return type == CallType::Video ? QStringLiteral("video") : QStringLiteral("audio");
}

QString callStatusName(CallStatus status) {
    switch (status) {
        case CallStatus::Ringing:
            return QStringLiteral("ringing");
        case CallStatus::Answered:
            return QStringLiteral("answered");
        case CallStatus::Live:
            return QStringLiteral("live");
        case CallStatus::Missed:
            return QStringLiteral("missed");
        case CallStatus::Rejected:
            return QStringLiteral("rejected");
        case CallStatus::Ended:
            return QStringLiteral("ended");
    }
    return QStringLiteral("ringing");
}

bool FsCall::isRingingFor(const QString& uid) const {
    // In a live group call an invitee whose entry is "invited" still rings, while one marked
    // "joined" does not. Without an entry the call's own status decides.
    if (isOver() || !inviteeIds.contains(uid)) return false;
    const auto entry = participants.constFind(uid);
    if (entry == participants.cend()) return status == CallStatus::Ringing;
    return *entry == QLatin1String(call_participant::kInvited);
}

FsCall FsCall::fromDoc(const backend::DocumentSnapshot& doc) {
    const FieldReader r(doc.data(), doc.path());
    FsCall c;
    c.callId = doc.id();
    c.callerId = r.string(QStringLiteral("callerId"));
    c.calleeId = r.string(QStringLiteral("calleeId"));
    c.inviteeIds = r.stringList(QStringLiteral("inviteeIds"));
    // A document with only calleeId "b" gets the invitees ["b"]. This must come before the members
    // are derived: with caller "a" they become ["a", "b"].
    if (c.inviteeIds.isEmpty() && !c.calleeId.isEmpty()) c.inviteeIds = QStringList{c.calleeId};
    c.memberIds = r.stringList(QStringLiteral("memberIds"));
    if (c.memberIds.isEmpty()) c.memberIds = QStringList{c.callerId} + c.inviteeIds;
    c.chatId = r.optString(QStringLiteral("chatId"));
    // An absent or unknown type reads as audio.
    c.type = r.string(QStringLiteral("type")) == QLatin1String("video") ? CallType::Video
                                                                        : CallType::Audio;
    const QString status = r.string(QStringLiteral("status"));
    // Ringing is left out because it is the field's default; an absent or unknown name therefore
    // leaves the call ringing.
    for (CallStatus s : {CallStatus::Answered, CallStatus::Live, CallStatus::Missed,
                         CallStatus::Rejected, CallStatus::Ended}) {
        if (status == callStatusName(s)) c.status = s;
    }
    // Without a stored room name, the document id serves as one.
    c.livekitRoom = r.string(QStringLiteral("livekitRoom"), doc.id());
    c.startedAt = r.time(QStringLiteral("startedAt")).value_or(base::Clock::instance().now());
    c.answeredAt = r.time(QStringLiteral("answeredAt"));
    c.connectedAt = r.time(QStringLiteral("connectedAt"));
    c.endedAt = r.time(QStringLiteral("endedAt"));
    // An absent map leaves the participants empty, and isRingingFor then goes by the status.
    if (auto map = r.map(QStringLiteral("participants"))) {
        for (auto it = map->cbegin(); it != map->cend(); ++it)
            c.participants.insert(it.key(), asText(it.value()));
    }
    return c;
}

// callId is not among the fields, since fromDoc takes it from the document id.
backend::Fields FsCall::toMap() const {
    backend::Fields participantsMap;
    for (auto it = participants.cbegin(); it != participants.cend(); ++it)
        participantsMap.insert(it.key(), it.value());
    backend::Fields m{
        {QStringLiteral("callerId"), callerId},
        {QStringLiteral("calleeId"), calleeId},
        {QStringLiteral("inviteeIds"), inviteeIds},
        {QStringLiteral("memberIds"), memberIds},
        {QStringLiteral("type"), callTypeName(type)},
        {QStringLiteral("status"), callStatusName(status)},
        {QStringLiteral("livekitRoom"), livekitRoom},
        {QStringLiteral("startedAt"), startedAt},
        {QStringLiteral("participants"), participantsMap},
    };
    // Unset optionals are left out rather than written as null; fromDoc reads both as none.
    if (chatId) m.insert(QStringLiteral("chatId"), *chatId);
    if (answeredAt) m.insert(QStringLiteral("answeredAt"), *answeredAt);
    if (connectedAt) m.insert(QStringLiteral("connectedAt"), *connectedAt);
    if (endedAt) m.insert(QStringLiteral("endedAt"), *endedAt);
    return m;
}
