#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "backend/local/local_functions.h"
#include "backend/local/room_control.h"

namespace backend::local {

// How long a room token admits its holder; a participant still in a room has been admitted
// (joined, or renewed the token) within this time.
inline constexpr std::chrono::seconds kRoomTokenLifetime{5 * 60};

// A media server that only admits: `identity` (named `name`) to `room`,
// created with `roomSecret` on first use, until `expiresAt` (seconds since the epoch).
// Answers the server's address and the access token.
using AdmitToRoom = std::function<QCoro::Task<RoomAdmission>(
    QString room, QString roomSecret, QString identity, QString name, qint64 expiresAt)>;

// "getCallToken" {"roomName"}: a member of that call (caller, callee, invitee) or of that
// meeting (host, member, admitted participant), not blocked, meeting not locked unless staff,
// within the meeting's cap of those in its room, neither over. A room is one call's or one
// meeting's, named after its document: a name both hold, or a document naming another room,
// admits nobody. Answers "token", "url", "isMeeting", "role", "mode". Refusals are
// "permission-denied"; an unknown room is "not-found". The token lives a few minutes: with
// "feedId" (the feed of a token it gave the caller) it renews that admission while the caller
// may stay (a lock or a full room no longer matters); an admission that was withdrawn is not
// renewed. Each admission is kept under the room (callRooms/{room}/admissions/{feed}) so that
// a removal can withdraw it.
//
// "addCallParticipants" {"callId", "uids"}: a joined member of the call adds existing users;
// each is invited and rings from now ("rungAt.<uid>"), on their own time-out. The call goes on
// as it was: a running call stays running.
//
// Registers both. getCallToken lets the caller in through the room hook; without one (no media
// server) it answers "unavailable" once it has decided that the caller may join.
void registerCallFunctions(LocalFunctions& functions);

// A room hook that only admits, through `admit`, and does nothing else (for tests that look at
// admissions alone); install it with LocalFunctions::setRoomHook and keep it.
[[nodiscard]] std::shared_ptr<RoomHook> admittingOnly(AdmitToRoom admit);

}  // namespace backend::local
