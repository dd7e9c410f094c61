#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>

#include "backend/local/local_functions.h"

namespace backend::local {

// What "getCallToken" asks of the media server once the caller's right is checked: admit
// `identity` (named `name`) to `room`, created with `roomSecret` on first use, until
// `expiresAt` (seconds since the epoch). Answers the server's address and the access token.
struct RoomAdmission final {
    QString url;
    QString token;
};
using AdmitToRoom = std::function<QCoro::Task<RoomAdmission>(
    QString room, QString roomSecret, QString identity, QString name, qint64 expiresAt)>;

// "getCallToken" {"roomName"}: a member of that call (caller, callee, invitee) or of that
// meeting (host, member, admitted participant), not blocked, meeting not locked unless staff,
// within the meeting's cap of those in its room, neither over. Answers "token", "url", "isMeeting",
// "role", "mode". Refusals are "permission-denied"; an unknown room is "not-found".
//
// "addCallParticipants" {"callId", "uids"}: a joined member of the call adds existing users;
// they are invited and rung (the call rings again).
//
// Registers both; without a media server getCallToken answers "unavailable".
void registerCallFunctions(LocalFunctions& functions, AdmitToRoom admit = {});

}  // namespace backend::local
