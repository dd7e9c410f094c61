#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <chrono>
#include <functional>

#include "backend/local/local_functions.h"

namespace backend::local {

// How long a room token admits its holder; a participant still in a room has been admitted
// (joined, or renewed the token) within this time.
inline constexpr std::chrono::seconds kRoomTokenLifetime{6 * 60 * 60};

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
// within the meeting's cap of those in its room, neither over. A room is one call's or one
// meeting's, named after its document: a name both hold, or a document naming another room,
// admits nobody. Answers "token", "url", "isMeeting", "role", "mode". Refusals are
// "permission-denied"; an unknown room is "not-found".
//
// "addCallParticipants" {"callId", "uids"}: a joined member of the call adds existing users;
// each is invited and rings from now ("rungAt.<uid>"), on their own time-out. The call goes on
// as it was: a running call stays running.
//
// Registers both; without a media server getCallToken answers "unavailable".
void registerCallFunctions(LocalFunctions& functions, AdmitToRoom admit = {});

}  // namespace backend::local
