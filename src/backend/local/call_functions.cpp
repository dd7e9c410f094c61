#include "backend/local/call_functions.h"

#include <QSet>
#include <optional>

#include "backend/errors.h"
#include "backend/local/engine.h"
#include "backend/local/field_reads.h"
#include "backend/local/identity_level.h"
#include "backend/local/room_control.h"
#include "backend/local/room_records.h"
#include "backend/local/step.h"
#include "backend/path.h"
#include "base/clock.h"
#include "base/random.h"

namespace backend::local {
namespace {

constexpr int kMaxAddedAtOnce = 20;

[[noreturn]] void fail(const char* code, const QString& message) {
    throw BackendError(QString::fromLatin1(code), message);
}
[[noreturn]] void refuse(const QString& message) {
    fail(code::kPermissionDenied, message);
}

QString signedIn(const Identity& caller) {
    if (caller.uid.isEmpty() || caller.anonymous)
        fail(code::kUnauthenticated, QStringLiteral("Sign in to do this."));
    return caller.uid;
}

QString idArgument(const Fields& args, const QString& key) {
    const std::optional<QString> v = args.value(key).asString();
    if (!v || !path::isValidSegment(*v))
        fail(code::kInvalidArgument, QStringLiteral("Missing or invalid \"%1\".").arg(key));
    return *v;
}

std::optional<Fields> read(Engine& store, const QString& path) {
    auto doc = store.read(path, Identity::standIn());
    return doc ? std::optional<Fields>(doc->data) : std::nullopt;
}

// Read in the step: a block written meanwhile undoes the decision.
bool hasBlocked(Step& step, const QString& who, const QString& whom) {
    return step.read(QStringLiteral("users/%1/blocked/%2").arg(who, whom)).has_value();
}

bool callIsOver(const Fields& call) {
    static const QSet<QString> kOver{QStringLiteral("ended"), QStringLiteral("rejected"),
                                     QStringLiteral("missed")};
    return kOver.contains(textOf(call, QStringLiteral("status")));
}

// A document's room is its own id (older documents leave the name out, which reads so too).
bool namesItsOwnRoom(const Fields& doc, const QString& id) {
    const Value room = doc.value(QStringLiteral("livekitRoom"));
    return room.isNull() || room.asString() == id;
}

struct Grant {
    bool isMeeting = false;
    QString role = QStringLiteral("participant");
    QString mode = QStringLiteral("interactive");
};

Grant admitToCall(Step& step, const Fields& call, const QString& uid) {
    const QStringList members = callMembers(call);
    if (!members.contains(uid)) refuse(QStringLiteral("You're not in this call."));
    if (callIsOver(call)) refuse(QStringLiteral("This call has ended."));
    // Nobody joins a call with someone who blocked them, nor with someone they blocked.
    for (const QString& other : members) {
        if (other == uid || other.isEmpty()) continue;
        if (members.size() == 2 || other == textOf(call, QStringLiteral("callerId"))) {
            if (hasBlocked(step, other, uid) || hasBlocked(step, uid, other))
                refuse(QStringLiteral("You can't join this call."));
        }
    }
    return {};
}

// `staying`: the caller is in the room already and renews its admission.
Grant admitToMeeting(Step& step, const QString& id, const Fields& meeting, const QString& uid,
                     bool staying) {
    const QString host = textOf(meeting, QStringLiteral("hostId"));
    QStringList members = stringsOf(meeting, QStringLiteral("memberIds"));
    if (members.isEmpty()) members = stringsOf(meeting, QStringLiteral("inviteeIds"));
    const QStringList cohosts = stringsOf(meeting, QStringLiteral("cohostIds"));
    const QStringList speakers = stringsOf(meeting, QStringLiteral("speakerIds"));
    const QStringList guests = stringsOf(meeting, QStringLiteral("guestIds"));
    const QString participants = QStringLiteral("meetings/%1/participants").arg(id);
    const std::optional<Fields> row = step.read(participants + u'/' + uid);
    const bool admitted = row.has_value();
    const bool inRoom = row && row->contains(QStringLiteral("joinedAt"));
    const bool isHost = uid == host;
    if (!isHost && !members.contains(uid) && !admitted && !cohosts.contains(uid)) {
        refuse(QStringLiteral("You're not invited to this meeting."));
    }
    if (stringsOf(meeting, QStringLiteral("blockedIds")).contains(uid))
        refuse(QStringLiteral("You can't join this meeting."));
    const QString status = textOf(meeting, QStringLiteral("status"));
    if (status == QLatin1String("ended") || status == QLatin1String("cancelled"))
        refuse(QStringLiteral("This meeting is over."));
    const bool staff = isHost || cohosts.contains(uid) || speakers.contains(uid);
    if (meeting.value(QStringLiteral("locked")).asBool().value_or(false) && !staff && !staying) {
        refuse(QStringLiteral("This meeting is locked."));
    }
    const qint64 cap = meeting.value(QStringLiteral("maxParticipants")).asInteger().value_or(250);
    if (!inRoom && !staff && !staying) {
        QueryData q;
        q.collectionPath = participants;
        // Rows go when people leave; a row only of a raised hand is nobody in the room. Not
        // held to the commit: others join all the time.
        qint64 present = 0;
        for (const ResultDoc& other : step.store().query(q, Identity::standIn()))
            present += other.data.contains(QStringLiteral("joinedAt")) ? 1 : 0;
        if (present >= cap) refuse(QStringLiteral("This meeting is full."));
    }
    Grant g;
    g.isMeeting = true;
    g.role = isHost                   ? QStringLiteral("host")
             : cohosts.contains(uid)  ? QStringLiteral("cohost")
             : speakers.contains(uid) ? QStringLiteral("speaker")
             : guests.contains(uid)   ? QStringLiteral("guest")
                                      : QStringLiteral("attendee");
    g.mode = textOf(meeting, QStringLiteral("mode")) == QLatin1String("webinar")
                 ? QStringLiteral("webinar")
                 : QStringLiteral("interactive");
    return g;
}

QString displayNameOf(Engine& store, const QString& uid) {
    const std::optional<Fields> user = read(store, QStringLiteral("users/") + uid);
    if (!user) return {};
    const QString name = textOf(*user, QStringLiteral("displayName"));
    if (!name.isEmpty()) return name;
    const QString username = textOf(*user, QStringLiteral("username"));
    return username.isEmpty() ? QString() : QStringLiteral("@") + username;
}

// The stand-in's media server tells nobody who is in a room, so the admission itself keeps the
// participant row that host controls and raised hands act on. A merge: a raised hand stays.
// "joinedAt" is the latest admission: a row not admitted again within a token's lifetime is
// someone gone without leaving (the empty-meeting closer counts on it).
// A member the host's mute holds comes back muted on the row too, so every screen shows it.
void markInMeeting(Engine& store, const QString& meetingId, const QString& uid, const QString& name,
                   const QString& role) {
    Fields row{{QStringLiteral("displayName"), name},
               {QStringLiteral("role"), role},
               {QStringLiteral("joinedAt"), Value::serverTimestamp()}};
    const QString path = QStringLiteral("meetings/%1/participants/%2").arg(meetingId, uid);
    if (room_records::isHeld(store, meetingId, uid)) {
        const std::optional<Fields> now = read(store, path);
        if (!now || !now->value(QStringLiteral("muted")).toBool()) {
            row.insert(QStringLiteral("muted"), true);
            row.insert(QStringLiteral("mutedAt"), Value::serverTimestamp());
        }
    }
    store.commit({Write{Write::Type::Merge, path, row}}, Identity::standIn());
}

// One decision on an admission: who, as what, and the tokens a renewal replaces. What it read
// (the call and meeting documents of the name, the blocks, the admission a renewal names) must
// hold when it is recorded.
struct Decision {
    Grant grant;
    RoomEntry entry;
    QStringList previousTokens;
    // The desktop asking, and the admissions of that desktop it replaces (with their tokens).
    QString desktop;
    QStringList replaced;
    QStringList replacedTokens;
};

Decision decide(Step& step, const QString& uid, const QString& room,
                const std::optional<QString>& renewing, const QString& desktop = {}) {
    Decision d;
    // Both read: the other kind of document appearing meanwhile undoes the decision too.
    const std::optional<Fields> call = step.read(QStringLiteral("calls/") + room);
    const std::optional<Fields> meeting = step.read(QStringLiteral("meetings/") + room);
    // A room is one call's or one meeting's, named after it. A name that both hold (left from
    // before the rules kept them apart) admits nobody: neither may stand in for the other.
    if (call && meeting) refuse(QStringLiteral("This room can't be joined."));
    if (call) {
        if (!namesItsOwnRoom(*call, room)) refuse(QStringLiteral("This room can't be joined."));
        d.grant = admitToCall(step, *call, uid);
    } else if (meeting) {
        if (!namesItsOwnRoom(*meeting, room)) refuse(QStringLiteral("This room can't be joined."));
        d.grant = admitToMeeting(step, room, *meeting, uid, renewing.has_value());
    } else {
        // As a call of others answers: a caller who may not join learns nothing of what exists.
        refuse(QStringLiteral("You're not in this call."));
    }
    d.entry.room = room;
    d.entry.uid = uid;
    d.entry.name = displayNameOf(step.store(), uid);
    d.entry.role = d.grant.role;
    if (renewing) {
        const std::optional<Fields> held = step.read(room_records::admissionPath(room, *renewing));
        // Withdrawn (a removal, the end), or someone else's.
        if (!held || textOf(*held, QStringLiteral("uid")) != uid)
            refuse(QStringLiteral("You're no longer in this room."));
        d.entry.feed = *renewing;
        d.previousTokens = stringsOf(*held, QStringLiteral("serverTokens"));
        d.desktop = textOf(*held, QStringLiteral("desktop"));
    } else {
        d.entry.feed = base::randomId(16);
        (void)step.read(room_records::admissionPath(room, d.entry.feed));  // still nobody's
        // One seat per desktop: a new admission of the same desktop takes the place of the
        // ones it held before.
        d.desktop = desktop;
        for (const room_records::Admission& a : room_records::admissions(step.store(), room, uid)) {
            if (a.desktop != desktop) continue;
            (void)step.read(room_records::admissionPath(room, a.feed));
            d.replaced.append(a.feed);
            d.replacedTokens.append(a.serverTokens);
        }
    }
    d.entry.issuedAt = base::Clock::instance().now().toMicrosecondsSinceEpoch() / 1'000'000;
    d.entry.expiresAt = d.entry.issuedAt + kRoomTokenLifetime.count();
    return d;
}

// The admission as the room's records keep it; the earlier tokens stay the admission's, since
// handles opened with them are its holder's.
void record(Step& step, const Decision& d, const RoomAdmission& admission) {
    Array tokens;
    for (const QString& t : d.previousTokens) tokens.append(Value(t));
    tokens.append(Value(admission.serverToken));
    for (const QString& feed : d.replaced)
        step.remove(room_records::admissionPath(d.entry.room, feed));
    step.set(room_records::admissionPath(d.entry.room, d.entry.feed),
             {{QStringLiteral("uid"), d.entry.uid},
              {QStringLiteral("desktop"), d.desktop},
              {QStringLiteral("serverTokens"), tokens},
              {QStringLiteral("issuedAt"), d.entry.issuedAt},
              {QStringLiteral("expiresAt"), d.entry.expiresAt}});
    step.merge(room_records::roomPath(d.entry.room),
               {{QStringLiteral("open"), true},
                {QStringLiteral("kind"),
                 d.grant.isMeeting ? QStringLiteral("meeting") : QStringLiteral("call")}});
}

Fields answerOf(const Decision& d, const RoomAdmission& admission) {
    return Fields{{QStringLiteral("token"), admission.token},
                  {QStringLiteral("url"), admission.url},
                  {QStringLiteral("isMeeting"), d.grant.isMeeting},
                  {QStringLiteral("role"), d.grant.role},
                  {QStringLiteral("mode"), d.grant.mode}};
}

QStringList one(const QString& s) {
    return QStringList{s};
}

// Kept only while nothing the decision read has changed: a removal or a block meanwhile
// withdraws what this admission would otherwise have kept, and the decision is taken again.
AwaitedStep<Decision, RoomAdmission> admissionSteps(std::shared_ptr<RoomHook> rooms,
                                                    const QString& uid, const QString& room,
                                                    const std::optional<QString>& renewing,
                                                    const QString& desktop) {
    AwaitedStep<Decision, RoomAdmission> steps;
    steps.decide = [uid, room, renewing, desktop](Step& step) {
        Decision d = decide(step, uid, room, renewing, desktop);
        d.entry.roomSecret = room_records::secretOf(step.store(), room);
        return d;
    };
    steps.act = [rooms](Decision d) { return rooms->admit(d.entry); };
    steps.write = &record;
    // This token opens nothing.
    steps.undo = [rooms](Decision d, RoomAdmission a) {
        return rooms->withdrawTokens(d.entry.room, d.entry.roomSecret, one(a.serverToken));
    };
    return steps;
}

QCoro::Task<Fields> getCallToken(FunctionContext context, Fields arguments) {
    Engine* store = context.engine;
    const QString uid = signedIn(context.caller);
    const QString room = idArgument(arguments, QStringLiteral("roomName"));
    std::optional<QString> renewing;
    if (!arguments.value(QStringLiteral("feedId")).isNull())
        renewing = idArgument(arguments, QStringLiteral("feedId"));
    const std::shared_ptr<RoomHook> rooms = context.rooms;
    if (!rooms) {
        // A refusal still reads as one where no media server runs.
        Step step(*store);
        (void)decide(step, uid, room, renewing);
        fail(code::kUnavailable, QStringLiteral("No media server is running for calls."));
    }
    const std::optional<std::pair<Decision, RoomAdmission>> done = co_await tryInAwaitedSteps(
        store, admissionSteps(rooms, uid, room, renewing, context.caller.linkId));
    if (!done)
        fail(code::kAborted, QStringLiteral("The room changed too often meanwhile; try again."));
    const Decision& d = done->first;
    if (!d.previousTokens.isEmpty())
        co_await rooms->withdrawTokens(room, d.entry.roomSecret, d.previousTokens);
    // The seat it replaced opens nothing more; the watch beside the server ends its sessions,
    // as it does for any admission that went.
    if (!d.replacedTokens.isEmpty())
        co_await rooms->withdrawTokens(room, d.entry.roomSecret, d.replacedTokens);
    // A renewal marks the member as still in the room, as the first admission did.
    if (d.grant.isMeeting) markInMeeting(*store, room, uid, d.entry.name, d.grant.role);
    co_return answerOf(d, done->second);
}

// Admits only; every other act on the room does nothing.
class AdmitOnly final : public RoomHook {
public:
    explicit AdmitOnly(AdmitToRoom admit) : admit_(std::move(admit)) {}
    QCoro::Task<RoomAdmission> admit(RoomEntry e) override {
        RoomAdmission a = co_await admit_(e.room, e.roomSecret, e.uid, e.name, e.expiresAt);
        if (a.serverToken.isEmpty()) a.serverToken = a.token;
        co_return a;
    }
    QCoro::Task<> withdrawTokens(QString, QString, QStringList) override { co_return; }
    QCoro::Task<> removeFromRoom(QString, QString) override { co_return; }
    QCoro::Task<> muteInRoom(QString, QStringList, bool) override { co_return; }
    QCoro::Task<> endRoom(QString) override { co_return; }
    QCoro::Task<> startRecording(QString) override { co_return; }
    QCoro::Task<> stopRecording(QString) override { co_return; }

private:
    AdmitToRoom admit_;
};

QStringList addedIn(Engine& store, const QString& uid, const Fields& arguments) {
    const Array* list = arguments.value(QStringLiteral("uids")).asArray();
    if (!list || list->isEmpty() || list->size() > kMaxAddedAtOnce) {
        fail(code::kInvalidArgument,
             QStringLiteral("\"uids\" must list 1 to %1 users.").arg(kMaxAddedAtOnce));
    }
    QStringList added;
    for (const Value& v : *list) {
        const std::optional<QString> id = v.asString();
        if (!id || !path::isValidSegment(*id))
            fail(code::kInvalidArgument, QStringLiteral("\"uids\" holds an invalid id."));
        if (!read(store, QStringLiteral("users/") + *id))
            fail(code::kNotFound, QStringLiteral("No such user."));
        // Only members of the community are rung: an account nobody verified reads no call.
        Identity invitee;
        invitee.uid = *id;
        if (identityLevel(invitee, store) < IdentityLevel::Verified)
            refuse(QStringLiteral("You can't add this person."));
        if (!added.contains(*id) && *id != uid) added.append(*id);
    }
    return added;
}

// One attempt of "addCallParticipants" on the call as the step reads it.
bool addToCall(Step& step, const QString& uid, const QString& callId, const QStringList& added) {
    const QString path = QStringLiteral("calls/") + callId;
    const std::optional<Fields> doc = step.read(path);
    // A missing call answers as one of others does.
    if (!doc) refuse(QStringLiteral("Only someone in the call can add people."));
    const Fields& call = *doc;
    const Fields participants = call.value(QStringLiteral("participants")).toMap();
    if (!callMembers(call).contains(uid) || textOf(participants, uid) != QLatin1String("joined")) {
        refuse(QStringLiteral("Only someone in the call can add people."));
    }
    if (callIsOver(call)) fail(code::kFailedPrecondition, QStringLiteral("This call has ended."));
    for (const QString& id : added) {
        if (hasBlocked(step, id, uid) || hasBlocked(step, uid, id))
            refuse(QStringLiteral("You can't add this person."));
    }
    // Each one added rings from now, on their own time-out; the call itself goes on as it
    // was (a one-to-one call that was answered is a group call now, so it is live).
    const QString callerId = textOf(call, QStringLiteral("callerId"));
    QStringList invitees = stringsOf(call, QStringLiteral("inviteeIds"));
    const QString callee = textOf(call, QStringLiteral("calleeId"));
    if (invitees.isEmpty() && !callee.isEmpty()) invitees.append(callee);
    QStringList memberList = callMembers(call);
    Fields update;
    for (const QString& id : added) {
        if (id == callerId) continue;  // in the call from its start
        if (!invitees.contains(id)) invitees.append(id);
        if (!memberList.contains(id)) memberList.append(id);
        // Someone already in the call keeps their state.
        if (textOf(participants, id) == QLatin1String("joined")) continue;
        update.insert(QStringLiteral("participants.") + id, QStringLiteral("invited"));
        update.insert(QStringLiteral("rungAt.") + id, Value::serverTimestamp());
    }
    update.insert(QStringLiteral("inviteeIds"), Value(invitees));
    update.insert(QStringLiteral("memberIds"), Value(memberList));
    const bool group =
        call.value(QStringLiteral("chatId")).asString().has_value() || invitees.size() > 1;
    if (group && textOf(call, QStringLiteral("status")) == QLatin1String("answered"))
        update.insert(QStringLiteral("status"), QStringLiteral("live"));
    step.update(path, update);
    return true;
}

Fields addCallParticipants(Engine& store, const Identity& caller, const Fields& arguments) {
    const QString uid = signedIn(caller);
    const QString callId = idArgument(arguments, QStringLiteral("callId"));
    const QStringList added = addedIn(store, uid, arguments);
    const std::optional<bool> done =
        tryInSteps<bool>(store, [&](Step& step) { return addToCall(step, uid, callId, added); });
    if (!done)
        fail(code::kAborted, QStringLiteral("The call changed too often meanwhile; try again."));
    return Fields{{QStringLiteral("ok"), true}};
}

QCoro::Task<Fields> runAdd(FunctionContext context, Fields arguments) {
    co_return addCallParticipants(*context.engine, context.caller, arguments);
}

}  // namespace

void registerCallFunctions(LocalFunctions& functions) {
    functions.registerFunction(QStringLiteral("getCallToken"), &getCallToken);
    functions.registerFunction(QStringLiteral("addCallParticipants"), &runAdd);
}

std::shared_ptr<RoomHook> admittingOnly(AdmitToRoom admit) {
    return std::make_shared<AdmitOnly>(std::move(admit));
}

}  // namespace backend::local
