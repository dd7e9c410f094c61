#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <memory>

#include "backend/local/rules.h"
#include "backend/value.h"
#include "base/date_time.h"

namespace backend::local {

class Engine;
class RoomHook;

// The stand-in's callable functions of meetings: host control of a running meeting and entry
// by passcode. Each checks the caller's rights itself, writes with the stand-in's own access
// and throws BackendError with the codes the client tells apart: "unauthenticated",
// "invalid-argument", "not-found", "permission-denied", "failed-precondition",
// "resource-exhausted" (passcode attempts), "aborted" (too much contention).
using MeetingFunction =
    std::function<Fields(Engine& store, const Identity& caller, const Fields& args)>;

// Host only: "meetingId". The meeting ends for everyone and its participant rows go; a running
// recording goes to "processing". A cancelled meeting stays cancelled ("failed-precondition").
Fields endMeetingForAll(Engine& store, const Identity& caller, const Fields& args);

// Whether a participant row is someone in the room: admitted ("joinedAt", each admission or
// token renewal) after `admittedSince`.
[[nodiscard]] bool isInRoom(const Fields& participantRow, const base::DateTime& admittedSince);
// The stand-in's own end of a live meeting that nobody is in, as "endMeetingForAll" ends it;
// false (and nothing written) when it is not live or someone is in its room.
bool endMeetingNobodyIsIn(Engine& store, const QString& meetingId,
                          const base::DateTime& admittedSince);
// Any signed-in caller: "meetingId". Removes the caller's own participant row, whatever the
// meeting's state; nobody else's. The room's way out, as joining through "getCallToken" is its
// way in.
Fields leaveMeeting(Engine& store, const Identity& caller, const Fields& args);
// "meetingId", "raised", and "targetIdentity" to lower another participant's hand (host and
// co-hosts only). Without a target the caller's own hand, for any member.
Fields setHandRaised(Engine& store, const Identity& caller, const Fields& args);
// Host and co-hosts: "meetingId", "targetIdentity", "block" (default false). Only the host acts
// on a co-host; nobody on the host.
Fields removeParticipant(Engine& store, const Identity& caller, const Fields& args);
// "meetingId", "targetIdentity", "role": "speaker" (host and co-hosts) or "cohost" (host).
Fields promoteParticipant(Engine& store, const Identity& caller, const Fields& args);
// Host and co-hosts: "meetingId", "targetIdentity"; the target becomes an attendee.
Fields demoteParticipant(Engine& store, const Identity& caller, const Fields& args);
// Host and co-hosts: "meetingId", "targetIdentity", "muted".
Fields muteParticipant(Engine& store, const Identity& caller, const Fields& args);
// Host and co-hosts: "meetingId", "exceptStaff" (default true). Answers "muted" (how many)
// and "mutedIds".
Fields muteAll(Engine& store, const Identity& caller, const Fields& args);
// Host and co-hosts: "meetingId", "locked".
Fields lockMeeting(Engine& store, const Identity& caller, const Fields& args);
// Host and co-hosts: "meetingId". The status goes "recording", then "processing" (with
// "recordingSavingSince"); the room warden records the room and saves it, then "none".
Fields startRecording(Engine& store, const Identity& caller, const Fields& args);
Fields stopRecording(Engine& store, const Identity& caller, const Fields& args);
// Any verified colleague: "meetingId", "passcode". On success the caller is a member. A wrong
// passcode is "permission-denied" with "Incorrect passcode"; after five wrong ones within
// fifteen minutes the caller is refused for fifteen minutes, the right passcode included, and
// after twenty from all callers together so is everyone not yet a member.
Fields joinWithPasscode(Engine& store, const Identity& caller, const Fields& args);

// What the room does after a meeting function has decided (its arguments and answer): a
// removal, a mute or the end acts on the room, the recording controls run the server's
// recording. Run only where a room hook is installed; a start the server refuses answers
// "unavailable".
using RoomEffect = QCoro::Task<> (*)(std::shared_ptr<RoomHook> hook, Fields args, Fields answer);

// Hands every function above to `add` under its callable name, with its room effect (none for
// those that leave the room as it is).
void registerMeetingFunctions(
    const std::function<void(const QString& name, MeetingFunction fn, RoomEffect effect)>& add);

}  // namespace backend::local
