/*
 * Decides the calls people make on a meeting: ending, leaving, hands, removal, roles, mutes, the
 * lock, recording and joining by passcode. A registered function checks the caller and the
 * arguments first, then hands run() a body that reads, judges and writes through one Step; apart
 * from leaveMeeting, these bodies start with loadMeeting and the require helpers. Refusals are
 * thrown as BackendError. The functions share the meeting document, the participant rows below it,
 * the records of wrong passcodes and the mutes held in room_records. registerMeetingFunctions
 * pairs each function with the coroutine that carries its decision to the RoomHook, or with none.
 */
#include "backend/local/meeting_functions.h"

#include <QCryptographicHash>
#include <optional>

#include "backend/errors.h"
#include "backend/local/engine.h"
#include "backend/local/field_reads.h"
#include "backend/local/room_control.h"
#include "backend/local/room_records.h"
#include "backend/local/step.h"
#include "backend/path.h"
#include "backend/timestamp.h"
#include "base/clock.h"
#include "base/errors.h"

namespace backend::local {
namespace {

using namespace std::chrono_literals;

// Wrong passcodes: this many within the window lock the caller out of that meeting's passcode.
constexpr int kPasscodeFailures = 5;
// ... and this many from all callers together close the meeting's passcode to everyone for the
// lockout: fresh accounts, each with its own five tries, guess no faster than that.
constexpr int kMeetingPasscodeFailures = 20;
// The window is fixed, counted from the first wrong passcode in it, and does not slide with later
// ones. With tries at 10:00 and 10:14 the second still counts towards the first; one at 10:15
// opens a new window.
constexpr auto kPasscodeWindow = 15min;
// As long as the window on purpose of the arithmetic in withOneMoreFailure: a lockout sets
// windowStart and lockedUntil from the same moment, so when it runs out the window has run out too
// and counting begins again at 1.
constexpr auto kPasscodeLockout = 15min;

// The one value of "recordingStatus" that means a recording is running. Starting, stopping and
// ending a meeting all compare with it, so they must keep using the same word.
const QString kRecording = QStringLiteral("recording");

// Being [[noreturn]] lets the callers dereference an optional right after their check, and lets
// run() end without a return statement.
[[noreturn]] void fail(const char* code, const QString& message) {
    throw BackendError(QString::fromLatin1(code), message);
}

QString meetingPath(const QString& id) {
    return QStringLiteral("meetings/") + id;
}
QString participantsPath(const QString& id) {
    return meetingPath(id) + QStringLiteral("/participants");
}
// The row's id is the person's uid, so somebody has at most one row in a meeting, and
// ResultDoc::id can be compared directly with the host and the role lists.
QString participantPath(const QString& id, const QString& uid) {
    return participantsPath(id) + u'/' + uid;
}
// Keyed by uid as well, so joining or blocking can clear a request without searching for it.
QString joinRequestPath(const QString& id, const QString& uid) {
    return meetingPath(id) + QStringLiteral("/joinRequests/") + uid;
}
// One caller's own wrong passcodes in this meeting. It is counted beside the record of
// meetingAttemptsPath, with a lower limit.
QString attemptsPath(const QString& id, const QString& uid) {
    return meetingPath(id) + QStringLiteral("/passcodeAttempts/") + uid;
}
QString secretPath(const QString& id) {
    return meetingPath(id) + QStringLiteral("/secrets/passcode");
}
// The wrong passcodes of every caller of the meeting (no client reads or writes secrets).
QString meetingAttemptsPath(const QString& id) {
    return meetingPath(id) + QStringLiteral("/secrets/passcodeAttempts");
}

// None both for an absent field and for one that is no timestamp. The passcode checks read that as
// "no lockout" and "no window yet".
std::optional<base::DateTime> timeOf(const Fields& data, const QString& key) {
    if (auto t = data.value(key).asTimestamp()) return t->toDateTime();
    return std::nullopt;
}

// --- arguments

QString signedIn(const Identity& caller) {
    // An empty uid is how an Identity says that nobody is signed in. The functions call this
    // before they look at their arguments, so such a caller learns nothing about them.
    if (caller.uid.isEmpty()) fail(code::kUnauthenticated, QStringLiteral("Sign in to do this."));
    return caller.uid;
}

// The value becomes a segment of a document path, so it has to pass isValidSegment before any path
// is built from it. A value of another type is refused with the same message as an absent one.
QString idArgument(const Fields& args, const QString& key) {
    const std::optional<QString> v = args.value(key).asString();
    if (!v || !path::isValidSegment(*v))
        fail(code::kInvalidArgument, QStringLiteral("Missing or invalid \"%1\".").arg(key));
    return *v;
}

// The fallback stands in for a null value only. With a fallback of false, null gives false, but
// the text "true" is still refused, so a wrongly typed argument is never taken for the default.
bool boolArgument(const Fields& args, const QString& key,
                  std::optional<bool> fallback = std::nullopt) {
    const Value v = args.value(key);
    if (v.isNull() && fallback) return *fallback;
    const std::optional<bool> b = v.asBool();
    if (!b) fail(code::kInvalidArgument, QStringLiteral("\"%1\" must be true or false.").arg(key));
    return *b;
}

// Every function here that touches the store goes through this. A body refuses by throwing; an
// empty result from tryInSteps means instead that no attempt went through, which the caller gets
// as kAborted and may simply try again.
Fields run(Engine& store, const std::function<Fields(Step&)>& body) {
    if (std::optional<Fields> result = tryInSteps<Fields>(store, body)) return *result;
    fail(code::kAborted, QStringLiteral("The meeting changed too often meanwhile; try again."));
}

// --- the meeting as the functions decide on it

struct Meeting final {
    // A copy of the meeting as one Step read it, with the fields that decide about rights already
    // unpacked. Writing through the Step does not change it, so a body that needs the state after
    // its own update has to work it out, as promoteParticipant does with the role.
    QString id;
    Fields data;
    QString hostId;
    QStringList members;
    QStringList cohosts;
    QStringList speakers;
    QStringList guests;
    QStringList blocked;
    QString status;
    QString recording;

    [[nodiscard]] bool isHost(const QString& uid) const { return uid == hostId; }
    // The host has these rights without being listed in cohostIds, so no list edit can take them
    // away.
    [[nodiscard]] bool controls(const QString& uid) const {
        return isHost(uid) || cohosts.contains(uid);
    }
    // The host counts as a member even when memberIds leaves them out.
    [[nodiscard]] bool isMember(const QString& uid) const {
        return isHost(uid) || members.contains(uid);
    }
    // Those whom muteAll spares by default: the host, the co-hosts and the speakers. Guests are
    // not among them.
    [[nodiscard]] bool isStaff(const QString& uid) const {
        return controls(uid) || speakers.contains(uid);
    }
    [[nodiscard]] bool isOver() const {
        return status == QLatin1String("ended") || status == QLatin1String("cancelled");
    }
    // The order settles which role wins for somebody on several lists: a uid in both speakerIds
    // and guestIds is a "speaker". promoteParticipant relies on this, since it leaves guestIds as
    // it is.
    [[nodiscard]] QString roleFor(const QString& uid) const {
        if (isHost(uid)) return QStringLiteral("host");
        if (cohosts.contains(uid)) return QStringLiteral("cohost");
        if (speakers.contains(uid)) return QStringLiteral("speaker");
        if (guests.contains(uid)) return QStringLiteral("guest");
        return QStringLiteral("attendee");
    }
};

// Reads through the Step of the running body, so the decision and the writes that follow belong to
// the same step. It throws kNotFound for a missing meeting; a body that must accept one has to
// read the document itself first, as endMeetingNobodyIsIn does.
Meeting loadMeeting(Step& step, const QString& id) {
    std::optional<Fields> data = step.read(meetingPath(id));
    if (!data) fail(code::kNotFound, QStringLiteral("Meeting not found"));
    Meeting m;
    m.id = id;
    // The whole document is kept as well, because the passcode, "locked" and "maxParticipants" are
    // read from it later, only by the passcode join.
    m.data = *data;
    m.hostId = textOf(*data, QStringLiteral("hostId"));
    m.members = stringsOf(*data, QStringLiteral("memberIds"));
    // Without memberIds the members are the host and the invitees: host "h" with inviteeIds "a"
    // and "b" gives "h", "a", "b".
    if (m.members.isEmpty())
        m.members = QStringList{m.hostId} + stringsOf(*data, QStringLiteral("inviteeIds"));
    m.cohosts = stringsOf(*data, QStringLiteral("cohostIds"));
    m.speakers = stringsOf(*data, QStringLiteral("speakerIds"));
    m.guests = stringsOf(*data, QStringLiteral("guestIds"));
    m.blocked = stringsOf(*data, QStringLiteral("blockedIds"));
    m.status = textOf(*data, QStringLiteral("status"));
    m.recording = textOf(*data, QStringLiteral("recordingStatus"));
    return m;
}

void requireHost(const Meeting& m, const QString& uid) {
    if (!m.isHost(uid)) fail(code::kPermissionDenied, QStringLiteral("Only the host can do this."));
}

void requireControl(const Meeting& m, const QString& uid) {
    if (!m.controls(uid))
        fail(code::kPermissionDenied, QStringLiteral("Only the host and co-hosts can do this."));
}

// Refuses just the two final states. Any other status passes, so a meeting that is not live yet
// can already be locked, have roles assigned or be joined.
void requireRunning(const Meeting& m) {
    if (m.status == QLatin1String("ended"))
        fail(code::kFailedPrecondition, QStringLiteral("This meeting has ended."));
    if (m.status == QLatin1String("cancelled")) {
        fail(code::kFailedPrecondition, QStringLiteral("This meeting was cancelled."));
    }
}

// Nobody changes the host's standing; only the host changes a co-host's.
void requireRightsOver(const Meeting& m, const QString& caller, const QString& target) {
    // This comes first so that the host is protected from everybody, themselves included. The
    // second check also covers a co-host acting on their own role: caller and target are then the
    // same co-host, who is not the host.
    if (m.isHost(target))
        fail(code::kFailedPrecondition, QStringLiteral("The host's role can't be changed."));
    if (m.cohosts.contains(target) && !m.isHost(caller)) {
        fail(code::kPermissionDenied, QStringLiteral("Only the host can change a co-host."));
    }
}

// The host would pass this check; promoting and demoting have already turned the host away in
// requireRightsOver.
void requireMember(const Meeting& m, const QString& target) {
    if (!m.isMember(target))
        fail(code::kNotFound, QStringLiteral("That person isn't a member of this meeting."));
}

// The participant row follows a role change when the person is in the room.
void updateRowRole(Step& step, const Meeting& m, const QString& target, const QString& role) {
    const QString row = participantPath(m.id, target);
    // Somebody who is not in the room has no row, and none is made here: a role change must not
    // make them look present. The role then lives in the meeting's lists alone, where roleFor
    // finds it.
    if (step.read(row)) step.update(row, {{QStringLiteral("role"), role}});
}

// List changes are written as array operations on one uid rather than as a whole list built from
// Meeting, so an update names only the person it is about.
Value union1(const QString& uid) {
    return Value::arrayUnion({uid});
}
Value remove1(const QString& uid) {
    return Value::arrayRemove({uid});
}

Fields ok() {
    return {{QStringLiteral("ok"), true}};
}

// --- passcodes: compared as SHA-256 digests, in time independent of where they differ

bool sameBytes(const QByteArray& a, const QByteArray& b) {
    // The early return tells only that the lengths differ. passcodeMatches hands over SHA-256
    // digests, which are 32 bytes for any passcode, so the length of what was typed does not show.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Collects the differing bits of every byte instead of stopping at the first difference. One
    // differing byte anywhere leaves diff non-zero.
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The meeting's secret holds SHA-256 over the salt followed by the UTF-8 passcode; documents of
// older clients kept the passcode itself in the meeting.
std::optional<bool> passcodeMatches(Step& step, const Meeting& m, const QString& given) {
    // Three answers: true or false when there is a passcode to compare with, none when the meeting
    // has no passcode at all. The caller must keep none apart from false, because only false
    // counts as a wrong try.
    if (std::optional<Fields> secret = step.read(secretPath(m.id))) {
        const QByteArray salt =
            secret->value(QStringLiteral("salt")).asBytes().value_or(QByteArray());
        const QByteArray digest =
            secret->value(QStringLiteral("sha256")).asBytes().value_or(QByteArray());
        // A secret without a digest decides nothing and falls through to the passcode in the
        // meeting document. A missing salt counts as empty, so the digest is then taken over the
        // passcode alone.
        if (!digest.isEmpty()) return sameBytes(sha256(salt + given.toUtf8()), digest);
    }
    const QString stored = textOf(m.data, QStringLiteral("passcode"));
    // Both sides are hashed first only to give sameBytes inputs of equal length; the stored text
    // itself is not a digest.
    if (!stored.isEmpty()) return sameBytes(sha256(stored.toUtf8()), sha256(given.toUtf8()));
    return std::nullopt;
}

// The end for everyone: nobody is in the room of an ended meeting, and a running recording is
// saved in the background.
void endForEveryone(Step& step, const Meeting& m, const QList<ResultDoc>& rows) {
    // The rows come from the caller, listed in the same Step, so that endMeetingNobodyIsIn removes
    // exactly the rows it has just judged. Neither the status nor anybody's rights are checked
    // here; both callers do that beforehand.
    Fields update{{QStringLiteral("status"), QStringLiteral("ended")},
                  {QStringLiteral("endedAt"), Value::serverTimestamp()}};
    // Only a running recording moves to "processing". Any other recording status stays as it is,
    // so ending a meeting does not restart the saving time of a recording stopped earlier.
    if (m.recording == kRecording) {
        update.insert(QStringLiteral("recordingStatus"), QStringLiteral("processing"));
        update.insert(QStringLiteral("recordingSavingSince"), Value::serverTimestamp());
    }
    step.update(meetingPath(m.id), update);
    for (const ResultDoc& row : rows) step.remove(participantPath(m.id, row.id));
}

}  // namespace

Fields endMeetingForAll(Engine& store, const Identity& caller, const Fields& args) {
    const QString uid = signedIn(caller);
    const QString id = idArgument(args, QStringLiteral("meetingId"));
    return run(store, [&](Step& step) {
        const Meeting m = loadMeeting(step, id);
        requireHost(m, uid);
        // Ending twice is no error: the second call writes nothing, and endedAt keeps the time of
        // the first. This has to stand before requireRunning, which would refuse an ended meeting.
        if (m.status == QLatin1String("ended")) return ok();
        // A cancelled meeting stays cancelled.
        requireRunning(m);
        endForEveryone(step, m, step.list(participantsPath(id)));
        return ok();
    });
}

// Takes no caller and checks no rights, so it is for the backend's own use and is not among the
// registered functions. It gives true only when this very call ended the meeting.
bool endMeetingNobodyIsIn(Engine& store, const QString& meetingId,
                          const base::DateTime& admittedSince) {
    const Fields result = run(store, [&](Step& step) {
        const std::optional<Fields> data = step.read(meetingPath(meetingId));
        // Read before loadMeeting because a deleted meeting is a normal case here and not an
        // error. Only "live" goes on, so a meeting that has not begun is not ended for being
        // empty.
        if (!data || textOf(*data, QStringLiteral("status")) != QLatin1String("live"))
            return Fields();
        const Meeting m = loadMeeting(step, meetingId);
        const QList<ResultDoc> rows = step.list(participantsPath(meetingId));
        for (const ResultDoc& row : rows) {
            // One person in the room is enough to leave everything untouched. The empty answer
            // carries no "ended", which the last line turns into false.
            if (isInRoom(row.data, admittedSince)) return Fields();
        }
        endForEveryone(step, m, rows);
        return Fields{{QStringLiteral("ended"), true}};
    });
    return result.value(QStringLiteral("ended")).asBool().value_or(false);
}

bool isInRoom(const Fields& participantRow, const base::DateTime& admittedSince) {
    const std::optional<Timestamp> at =
        participantRow.value(QStringLiteral("joinedAt")).asTimestamp();
    // Strictly later: a person admitted exactly at admittedSince no longer counts. A row without
    // joinedAt does not count either, such as the one setHandRaised creates, so a raised hand
    // alone does not keep a meeting open.
    return at && at->toDateTime() > admittedSince;
}

Fields leaveMeeting(Engine& store, const Identity& caller, const Fields& args) {
    const QString uid = signedIn(caller);
    const QString id = idArgument(args, QStringLiteral("meetingId"));
    return run(store, [&](Step& step) {
        // Leaving an ended, cancelled or deleted meeting still clears the row; a second leave
        // finds nothing to do.
        const QString row = participantPath(id, uid);
        if (step.read(row)) step.remove(row);
        return ok();
    });
}

Fields setHandRaised(Engine& store, const Identity& caller, const Fields& args) {
    const QString uid = signedIn(caller);
    const QString id = idArgument(args, QStringLiteral("meetingId"));
    const bool raised = boolArgument(args, QStringLiteral("raised"));
    // Naming oneself is the same as naming nobody. A target that is neither null nor text is not
    // equal to the uid, so it goes on to idArgument and is refused there.
    const bool ownHand = args.value(QStringLiteral("targetIdentity")).isNull() ||
                         args.value(QStringLiteral("targetIdentity")).asString() == uid;
    const QString target = ownHand ? uid : idArgument(args, QStringLiteral("targetIdentity"));
    return run(store, [&](Step& step) {
        const Meeting m = loadMeeting(step, id);
        requireRunning(m);
        const QString row = participantPath(id, target);
        const std::optional<Fields> current = step.read(row);
        if (ownHand) {
            // Needed because the merge below can create a row: without it, anybody signed in could
            // put themselves among the participants.
            if (!m.isMember(uid)) {
                fail(code::kPermissionDenied,
                     QStringLiteral("Only members of the meeting can raise a hand."));
            }
            Fields data{{QStringLiteral("handRaised"), raised}};
            // The role is written only with a new row. On an existing row it would overwrite what
            // is recorded there, while the hand is the only thing that changes.
            if (!current) data.insert(QStringLiteral("role"), m.roleFor(uid));
            step.merge(row, data);
            return ok();
        }
        requireControl(m, uid);
        // Others' hands can only be lowered. That is why the update below writes false outright,
        // and lowering the hand of somebody without a row succeeds without writing anything.
        if (raised)
            fail(code::kInvalidArgument, QStringLiteral("Only participants raise their own hand."));
        if (current) step.update(row, {{QStringLiteral("handRaised"), false}});
        return ok();
    });
}

Fields removeParticipant(Engine& store, const Identity& caller, const Fields& args) {
    const QString uid = signedIn(caller);
    const QString id = idArgument(args, QStringLiteral("meetingId"));
    const QString target = idArgument(args, QStringLiteral("targetIdentity"));
    // Without "block" the removal only clears the row: the person stays a member and may come
    // back. Keeping them out takes an explicit true.
    const bool block = boolArgument(args, QStringLiteral("block"), false);
    if (target == uid)
        fail(code::kInvalidArgument,
             QStringLiteral("Leave the meeting instead of removing yourself."));
    return run(store, [&](Step& step) {
        const Meeting m = loadMeeting(step, id);
        requireControl(m, uid);
        requireRunning(m);
        requireRightsOver(m, uid, target);
        const QString row = participantPath(id, target);
        // Remembered because a block also works on somebody who is not in the room, while a plain
        // removal of such a person has nothing to do and is refused.
        const bool inRoom = step.read(row).has_value();
        if (!inRoom && !block)
            fail(code::kNotFound, QStringLiteral("That person isn't in the meeting."));
        if (inRoom) step.remove(row);
        if (block) {
            // Blocked: out of every list, and kept out of later joins.
            step.update(meetingPath(id), {{QStringLiteral("blockedIds"), union1(target)},
                                          {QStringLiteral("memberIds"), remove1(target)},
                                          {QStringLiteral("inviteeIds"), remove1(target)},
                                          {QStringLiteral("cohostIds"), remove1(target)},
                                          {QStringLiteral("speakerIds"), remove1(target)},
                                          {QStringLiteral("guestIds"), remove1(target)}});
            // An open request to join must go too, or the blocked person would still be waiting to
            // be let in.
            step.remove(joinRequestPath(id, target));
        }
        return Fields{{QStringLiteral("ok"), true}, {QStringLiteral("blocked"), block}};
    });
}

Fields promoteParticipant(Engine& store, const Identity& caller, const Fields& args) {
    const QString uid = signedIn(caller);
    const QString id = idArgument(args, QStringLiteral("meetingId"));
    const QString target = idArgument(args, QStringLiteral("targetIdentity"));
    const Value roleArg = args.value(QStringLiteral("role"));
    // Null means "speaker". A value that is no text becomes an empty string, which the check below
    // refuses like any other unknown role.
    const QString role =
        roleArg.isNull() ? QStringLiteral("speaker") : roleArg.asString().value_or(QString());
    if (role != QLatin1String("speaker") && role != QLatin1String("cohost")) {
        fail(code::kInvalidArgument,
             QStringLiteral("A participant can be promoted to \"speaker\" or \"cohost\"."));
    }
    return run(store, [&](Step& step) {
        const Meeting m = loadMeeting(step, id);
        requireControl(m, uid);
        // A co-host may make speakers, but only the host makes co-hosts.
        if (role == QLatin1String("cohost")) requireHost(m, uid);
        requireRunning(m);
        requireRightsOver(m, uid, target);
        requireMember(m, target);
        const bool cohost = role == QLatin1String("cohost");
        // Adding to one list always removes from the other, so nobody is left in both. A co-host
        // whom the host promotes to "speaker" therefore loses the co-host's rights.
        step.update(meetingPath(id),
                    {{QStringLiteral("cohostIds"), cohost ? union1(target) : remove1(target)},
                     {QStringLiteral("speakerIds"), cohost ? remove1(target) : union1(target)}});
        updateRowRole(step, m, target, role);
        return ok();
    });
}

Fields demoteParticipant(Engine& store, const Identity& caller, const Fields& args) {
    const QString uid = signedIn(caller);
    const QString id = idArgument(args, QStringLiteral("meetingId"));
    const QString target = idArgument(args, QStringLiteral("targetIdentity"));
    return run(store, [&](Step& step) {
        const Meeting m = loadMeeting(step, id);
        requireControl(m, uid);
        requireRunning(m);
        requireRightsOver(m, uid, target);
        requireMember(m, target);
        // All three lists are cleared, guestIds too, because roleFor gives "attendee" only to
        // somebody who is in none of them. Membership is not touched.
        step.update(meetingPath(id), {{QStringLiteral("cohostIds"), remove1(target)},
                                      {QStringLiteral("speakerIds"), remove1(target)},
                                      {QStringLiteral("guestIds"), remove1(target)}});
        updateRowRole(step, m, target, QStringLiteral("attendee"));
        return ok();
    });
}

// The stand-in has no media server: a mute is recorded on the participant's row ("muted" and
// when, so that a second mute is seen too), where the room of that participant applies it, and
// held on the room's own record, which the member can neither write nor delete by leaving: it
// holds on every admission of theirs until the host asks to unmute. Asking to unmute only marks
// the row: nobody's microphone is turned on from here, the member's room shows the request and
// the member decides.
Fields muteParticipant(Engine& store, const Identity& caller, const Fields& args) {
    const QString uid = signedIn(caller);
    const QString id = idArgument(args, QStringLiteral("meetingId"));
    const QString target = idArgument(args, QStringLiteral("targetIdentity"));
    const bool muted = boolArgument(args, QStringLiteral("muted"));
    return run(store, [&](Step& step) {
        const Meeting m = loadMeeting(step, id);
        requireControl(m, uid);
        requireRunning(m);
        // requireRightsOver is not used here, since a mute does not change anybody's role: a
        // co-host may mute another co-host, and the host may mute themselves.
        if (m.isHost(target) && !m.isHost(uid)) {
            fail(code::kPermissionDenied, QStringLiteral("Only the host can mute the host."));
        }
        const QString row = participantPath(id, target);
        // Applies to unmuting as well: a person who has left cannot be asked, and the hold on
        // their next admission stays.
        if (!step.read(row))
            fail(code::kNotFound, QStringLiteral("That person isn't in the meeting."));
        if (muted) {
            step.update(row, {{QStringLiteral("muted"), true},
                              {QStringLiteral("mutedAt"), Value::serverTimestamp()}});
            step.set(room_records::holdPath(id, target),
                     {{QStringLiteral("mutedAt"), Value::serverTimestamp()}});
        } else {
            // "muted" on the row is left as it is; only the time of the request is added.
            step.update(row, {{QStringLiteral("unmuteAskedAt"), Value::serverTimestamp()}});
            step.remove(room_records::holdPath(id, target));
        }
        return ok();
    });
}

Fields muteAll(Engine& store, const Identity& caller, const Fields& args) {
    const QString uid = signedIn(caller);
    const QString id = idArgument(args, QStringLiteral("meetingId"));
    // With rows for host "h", co-host "c", speaker "s" and attendees "a" and "b", a call by "c"
    // mutes "a" and "b"; with exceptStaff false it mutes "h", "s", "a" and "b". The caller is left
    // out either way.
    const bool exceptStaff = boolArgument(args, QStringLiteral("exceptStaff"), true);
    return run(store, [&](Step& step) {
        const Meeting m = loadMeeting(step, id);
        requireControl(m, uid);
        requireRunning(m);
        Array muted;
        for (const ResultDoc& row : step.list(participantsPath(id))) {
            if (row.id == uid || (exceptStaff && m.isStaff(row.id))) continue;
            step.update(participantPath(id, row.id),
                        {{QStringLiteral("muted"), true},
                         {QStringLiteral("mutedAt"), Value::serverTimestamp()}});
            step.set(room_records::holdPath(id, row.id),
                     {{QStringLiteral("mutedAt"), Value::serverTimestamp()}});
            // Collected for the answer: afterMuteAll silences exactly these people, without
            // judging again who is staff.
            muted.append(row.id);
        }
        return Fields{{QStringLiteral("ok"), true},
                      {QStringLiteral("muted"), qint64(muted.size())},
                      {QStringLiteral("mutedIds"), muted}};
    });
}

Fields lockMeeting(Engine& store, const Identity& caller, const Fields& args) {
    const QString uid = signedIn(caller);
    const QString id = idArgument(args, QStringLiteral("meetingId"));
    const bool locked = boolArgument(args, QStringLiteral("locked"));
    return run(store, [&](Step& step) {
        const Meeting m = loadMeeting(step, id);
        requireControl(m, uid);
        requireRunning(m);
        // Read by joinWithPasscode, which lets members through before it looks at the lock, so
        // locking keeps out newcomers and not those who already belong.
        step.update(meetingPath(id), {{QStringLiteral("locked"), locked}});
        return ok();
    });
}

// The status is what the rooms follow; the room warden runs the server's recording.
Fields startRecording(Engine& store, const Identity& caller, const Fields& args) {
    const QString uid = signedIn(caller);
    const QString id = idArgument(args, QStringLiteral("meetingId"));
    return run(store, [&](Step& step) {
        const Meeting m = loadMeeting(step, id);
        requireControl(m, uid);
        requireRunning(m);
        // Only a running recording stands in the way; one still in "processing" does not stop a
        // new one from starting.
        if (m.recording == kRecording)
            fail(code::kFailedPrecondition, QStringLiteral("A recording is already running."));
        step.update(meetingPath(id), {{QStringLiteral("recordingStatus"), kRecording}});
        return ok();
    });
}

Fields stopRecording(Engine& store, const Identity& caller, const Fields& args) {
    const QString uid = signedIn(caller);
    const QString id = idArgument(args, QStringLiteral("meetingId"));
    return run(store, [&](Step& step) {
        const Meeting m = loadMeeting(step, id);
        requireControl(m, uid);
        // Also after the meeting ended: the recording may still be running.
        if (m.recording != kRecording)
            fail(code::kFailedPrecondition, QStringLiteral("No recording is running."));
        // The same two fields that endForEveryone writes for a running recording, so both ways of
        // stopping leave the meeting in the same state. A second stop finds "processing" and is
        // refused.
        step.update(meetingPath(id),
                    {{QStringLiteral("recordingStatus"), QStringLiteral("processing")},
                     {QStringLiteral("recordingSavingSince"), Value::serverTimestamp()}});
        return ok();
    });
}

// A record of wrong passcodes ("failures" since "windowStart", "lockedUntil") refuses while
// its lockout runs.
bool lockedOut(const std::optional<Fields>& record, const base::DateTime& now) {
    // No record, or one without lockedUntil, means that tries are open. The lockout is over at the
    // very moment lockedUntil names.
    if (!record) return false;
    const std::optional<base::DateTime> until = timeOf(*record, QStringLiteral("lockedUntil"));
    return until && *until > now;
}

// The record after one more wrong passcode: `limit` of them within the window start a lockout.
Fields withOneMoreFailure(const std::optional<Fields>& record, const base::DateTime& now,
                          int limit) {
    const std::optional<base::DateTime> since =
        record ? timeOf(*record, QStringLiteral("windowStart")) : std::nullopt;
    // The subtraction is reached only when there is a start time. In the next expression inWindow
    // also guards the access to `record`, since a window can only come from an existing record.
    const bool inWindow = since && now - *since < kPasscodeWindow;
    const qint64 failures =
        (inWindow ? record->value(QStringLiteral("failures")).asInteger().value_or(0) : 0) + 1;
    // With a limit of 5 and 4 failures in the window, this try makes 5: the count goes back to 0
    // and the lockout runs from now. With 3 before, it makes 4 and the window keeps its start.
    if (failures >= limit) {
        return Fields{{QStringLiteral("failures"), 0},
                      {QStringLiteral("windowStart"), now},
                      {QStringLiteral("lockedUntil"), now + kPasscodeLockout}};
    }
    return Fields{{QStringLiteral("failures"), failures},
                  {QStringLiteral("windowStart"), inWindow ? *since : now}};
}

Fields joinWithPasscode(Engine& store, const Identity& caller, const Fields& args) {
    const QString uid = signedIn(caller);
    const QString id = idArgument(args, QStringLiteral("meetingId"));
    const QString passcode = args.value(QStringLiteral("passcode")).asString().value_or(QString());
    if (passcode.isEmpty()) fail(code::kInvalidArgument, QStringLiteral("Missing passcode"));
    return run(store, [&](Step& step) {
        const Meeting m = loadMeeting(step, id);
        const base::DateTime now = base::Clock::instance().now();
        const QString attempts = attemptsPath(id, uid);
        const std::optional<Fields> record = step.read(attempts);
        // The caller's own lockout is judged before anything else about them, even before
        // membership. While it runs no passcode is compared, so a right one does not help and a
        // wrong one does not prolong it.
        if (lockedOut(record, now)) {
            fail(code::kResourceExhausted,
                 QStringLiteral("Too many incorrect passcodes. Try again later."));
        }
        // A member is already in, so the passcode is not compared and a wrong one costs no try.
        // Standing before the meeting-wide lockout, this also keeps strangers' wrong tries from
        // shutting out members.
        if (m.isMember(uid)) return Fields{{QStringLiteral("joined"), true}};
        const QString everyone = meetingAttemptsPath(id);
        const std::optional<Fields> meetingRecord = step.read(everyone);
        if (lockedOut(meetingRecord, now)) {
            fail(code::kResourceExhausted,
                 QStringLiteral("Too many incorrect passcodes. Try again later."));
        }
        // These refusals come before the comparison, so they neither count as a try nor tell
        // whether the passcode was right.
        if (m.blocked.contains(uid))
            fail(code::kPermissionDenied, QStringLiteral("You can't join this meeting."));
        requireRunning(m);
        if (m.data.value(QStringLiteral("locked")).asBool().value_or(false)) {
            fail(code::kFailedPrecondition, QStringLiteral("This meeting is locked."));
        }
        const std::optional<bool> matches = passcodeMatches(step, m, passcode);
        if (!matches)
            fail(code::kFailedPrecondition, QStringLiteral("This meeting has no passcode."));

        if (!*matches) {
            // Both records grow with the same wrong try, each against its own limit. The refusal
            // is left to refuseAfterCommit instead of being thrown by fail, because the counts
            // just set have to be stored although the caller is refused.
            step.set(attempts, withOneMoreFailure(record, now, kPasscodeFailures));
            step.set(everyone, withOneMoreFailure(meetingRecord, now, kMeetingPasscodeFailures));
            step.refuseAfterCommit(code::kPermissionDenied, QStringLiteral("Incorrect passcode"));
            return Fields();
        }

        // Judged after the passcode, so only somebody who knows it learns that the meeting is
        // full. With a cap of 3, two members let a third in and three refuse the next. Fractions
        // are cut off, and without a number the cap is 250.
        const auto cap =
            qint64(m.data.value(QStringLiteral("maxParticipants")).asNumber().value_or(250));
        if (m.members.size() >= cap)
            fail(code::kFailedPrecondition, QStringLiteral("This meeting is full."));
        step.update(meetingPath(id), {{QStringLiteral("memberIds"), union1(uid)},
                                      {QStringLiteral("inviteeIds"), union1(uid)}});
        // Success clears the caller's own count only. The meeting-wide record stays, so one right
        // passcode does not give all the others a fresh set of tries.
        if (record) step.remove(attempts);
        step.remove(joinRequestPath(id, uid));
        return Fields{{QStringLiteral("joined"), true}};
    });
}

namespace {

// --- what the room does after the decision

QString meetingOf(const Fields& args) {
    // Does not check the id again: idArgument in the function paired with the effect has done so.
    // The effects therefore belong after that function has succeeded, not before.
    return args.value(QStringLiteral("meetingId")).toString();
}

// The hook and the arguments are taken by value in all these coroutines, so they live in the
// coroutine's own frame across co_await, whatever the caller does with its copies.
QCoro::Task<> afterRemoval(std::shared_ptr<RoomHook> hook, Fields args, Fields) {
    co_await hook->removeFromRoom(meetingOf(args),
                                  args.value(QStringLiteral("targetIdentity")).toString());
}

// A mute stops the audio on the server; asking to unmute only lifts that, the member decides
// whether to speak.
QCoro::Task<> afterMute(std::shared_ptr<RoomHook> hook, Fields args, Fields) {
    const QStringList target{args.value(QStringLiteral("targetIdentity")).toString()};
    co_await hook->muteInRoom(meetingOf(args), target,
                              args.value(QStringLiteral("muted")).asBool().value_or(false));
}

// The one effect that needs the answer: who was muted is known only from the rows the function
// found. If nobody was, or the answer has no list, the room is not called at all.
QCoro::Task<> afterMuteAll(std::shared_ptr<RoomHook> hook, Fields args, Fields answer) {
    QStringList muted;
    if (const Array* ids = answer.value(QStringLiteral("mutedIds")).asArray()) {
        for (const Value& v : *ids) muted.append(v.toString());
    }
    if (!muted.isEmpty()) co_await hook->muteInRoom(meetingOf(args), muted, true);
}

QCoro::Task<> afterEnd(std::shared_ptr<RoomHook> hook, Fields args, Fields) {
    co_await hook->endRoom(meetingOf(args));
}

QCoro::Task<> afterRecordingStart(std::shared_ptr<RoomHook> hook, Fields args, Fields) {
    try {
        // A failure of the room reaches the caller as kUnavailable with the reason in the text,
        // whatever std::exception it was. The other effects let the hook's exceptions through
        // unchanged.
        co_await hook->startRecording(meetingOf(args));
    } catch (const std::exception& e) {
        fail(code::kUnavailable,
             QStringLiteral("The recording could not start: ") + base::errorText(e));
    }
}

QCoro::Task<> afterRecordingStop(std::shared_ptr<RoomHook> hook, Fields args, Fields) {
    co_await hook->stopRecording(meetingOf(args));
}

}  // namespace

// A null effect marks a function whose work is done once the store is written. A new function that
// must also act on the live room needs its effect named here, since the functions themselves never
// call the hook.
void registerMeetingFunctions(
    const std::function<void(const QString& name, MeetingFunction fn, RoomEffect effect)>& add) {
    add(QStringLiteral("endMeetingForAll"), &endMeetingForAll, &afterEnd);
    add(QStringLiteral("leaveMeeting"), &leaveMeeting, nullptr);
    add(QStringLiteral("setHandRaised"), &setHandRaised, nullptr);
    add(QStringLiteral("removeParticipant"), &removeParticipant, &afterRemoval);
    add(QStringLiteral("promoteParticipant"), &promoteParticipant, nullptr);
    add(QStringLiteral("demoteParticipant"), &demoteParticipant, nullptr);
    add(QStringLiteral("muteParticipant"), &muteParticipant, &afterMute);
    add(QStringLiteral("muteAll"), &muteAll, &afterMuteAll);
    add(QStringLiteral("lockMeeting"), &lockMeeting, nullptr);
    add(QStringLiteral("startRecording"), &startRecording, &afterRecordingStart);
    add(QStringLiteral("stopRecording"), &stopRecording, &afterRecordingStop);
    add(QStringLiteral("joinWithPasscode"), &joinWithPasscode, nullptr);
}

}  // namespace backend::local
