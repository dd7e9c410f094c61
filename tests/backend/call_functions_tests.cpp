#include <gtest/gtest.h>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/functions.h"
#include "backend/local/call_functions.h"
#include "backend/local/empty_meeting_closer.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_functions.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using namespace backend;
using testing_support::await;
using testing_support::TestEnvironment;

namespace {

struct Admitted {
    QString room;
    QString secret;
    QString identity;
    QString name;
};

// Stands in for the media server: records each admission.
QCoro::Task<local::RoomAdmission> fakeAdmit(std::shared_ptr<QList<Admitted>> log, QString room,
                                            QString secret, QString identity, QString name,
                                            qint64) {
    log->append({room, secret, identity, name});
    co_return local::RoomAdmission{"ws://127.0.0.1:1", "token-of-" + identity};
}

class CallFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (TestEnvironment* e : {&alice, &bob, &carol})
            e->backend().localFunctions().setRoomHook(rooms);
        auto s = alice.scope();
        await(alice.admin()
                  .doc("users/" + aliceUid)
                  .set({{"displayName", "Dr Alice"}}, SetOptions::mergeFields()));
    }

    void seed(const QString& path, const Fields& data) {
        auto s = alice.scope();
        await(alice.admin().doc(path).set(data));
    }

    // The answer, or the failure's code.
    static std::pair<Fields, QString> call(TestEnvironment& who, const QString& name,
                                           const Fields& args) {
        auto s = who.scope();
        try {
            return {await(who.backend().functions().call(name, args)), QString()};
        } catch (const BackendError& e) {
            return {{}, e.code()};
        }
    }

    TestEnvironment alice;
    TestEnvironment bob{alice};
    TestEnvironment carol{alice};
    QString aliceUid = [this] {
        auto s = alice.scope();
        return alice.signIn("+15550000001");
    }();
    QString bobUid = [this] {
        auto s = bob.scope();
        return bob.signIn("+15550000002");
    }();
    QString carolUid = [this] {
        auto s = carol.scope();
        return carol.signIn("+15550000003");
    }();
    std::shared_ptr<QList<Admitted>> admitted = std::make_shared<QList<Admitted>>();
    std::shared_ptr<local::RoomHook> rooms = local::admittingOnly(
        [log = admitted](QString r, QString s, QString i, QString n, qint64 x) {
            return fakeAdmit(log, std::move(r), std::move(s), std::move(i), std::move(n), x);
        });
};

Fields callDoc(const QString& caller, const QString& callee, const QString& status = "ringing") {
    return {{"callerId", caller},
            {"calleeId", callee},
            {"memberIds", Array{caller, callee}},
            {"inviteeIds", Array{callee}},
            {"status", status},
            {"participants", Fields{{caller, "joined"}, {callee, "invited"}}}};
}

}  // namespace

TEST_F(CallFunctionsTest, GetCallTokenAdmitsOnlyThoseWhoMayJoin) {
    seed("calls/c1", callDoc(aliceUid, bobUid));
    seed("calls/c-ended", callDoc(aliceUid, bobUid, "ended"));
    seed("calls/c-blocked", callDoc(aliceUid, carolUid));
    seed("users/" + carolUid + "/blocked/" + aliceUid, {{"blockedAt", 1}});
    const Fields meeting{{"hostId", aliceUid},
                         {"memberIds", Array{aliceUid, bobUid}},
                         {"status", "scheduled"},
                         {"mode", "webinar"}};
    seed("meetings/m1", meeting);
    Fields locked = meeting;
    locked.insert("locked", true);
    locked.insert("cohostIds", Array{carolUid});
    seed("meetings/m-locked", locked);
    Fields banned = meeting;
    banned.insert("blockedIds", Array{bobUid});
    seed("meetings/m-banned", banned);
    Fields full = meeting;
    full.insert("memberIds", Array{aliceUid, bobUid, carolUid});
    full.insert("maxParticipants", 1);
    seed("meetings/m-full", full);
    seed("meetings/m-full/participants/" + bobUid, {{"role", "attendee"}, {"joinedAt", 1}});
    Fields over = meeting;
    over.insert("status", "ended");
    seed("meetings/m-over", over);

    struct Case {
        const char* what;
        TestEnvironment* who;
        QString room;
        QString code;  // empty: admitted
        QString role;
    };
    const QList<Case> cases{
        {"call member", &bob, "c1", "", "participant"},
        {"call caller", &alice, "c1", "", "participant"},
        {"not in the call", &carol, "c1", "permission-denied", ""},
        {"call over", &bob, "c-ended", "permission-denied", ""},
        {"blocked by the other", &alice, "c-blocked", "permission-denied", ""},
        {"blocked the other", &carol, "c-blocked", "permission-denied", ""},
        {"meeting host", &alice, "m1", "", "host"},
        {"scheduled meeting member", &bob, "m1", "", "attendee"},
        {"not invited", &carol, "m1", "permission-denied", ""},
        {"locked, attendee", &bob, "m-locked", "permission-denied", ""},
        {"locked, co-host", &carol, "m-locked", "", "cohost"},
        {"removed and blocked", &bob, "m-banned", "permission-denied", ""},
        {"full, newcomer", &carol, "m-full", "permission-denied", ""},
        {"full, already admitted", &bob, "m-full", "", "attendee"},
        {"meeting over", &bob, "m-over", "permission-denied", ""},
        // Answered as a call of others is: who may not join learns nothing of what exists.
        {"no such room", &bob, "nowhere", "permission-denied", ""},
        {"bad room name", &bob, "..", "invalid-argument", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [answer, code] = call(*c.who, "getCallToken", {{"roomName", c.room}});
        EXPECT_EQ(code, c.code);
        if (!c.code.isEmpty()) continue;
        EXPECT_EQ(answer.value("role").toString(), c.role);
        EXPECT_EQ(answer.value("isMeeting").toBool(), c.room.startsWith('m'));
        EXPECT_EQ(answer.value("mode").toString(),
                  c.room.startsWith('m') ? "webinar" : "interactive");
        EXPECT_EQ(answer.value("url").toString(), "ws://127.0.0.1:1");
        EXPECT_TRUE(answer.value("token").toString().startsWith("token-of-"));
    }
    EXPECT_EQ(call(carol, "getCallToken", {{"roomName", "c1"}}).second, "permission-denied");

    // The token's identity is the caller's uid; the room keeps one secret that no client reads.
    const auto [answer, code] = call(alice, "getCallToken", {{"roomName", "c1"}});
    ASSERT_TRUE(code.isEmpty());
    EXPECT_EQ(answer.value("token").toString(), "token-of-" + aliceUid);
    ASSERT_GE(admitted->size(), 2);
    EXPECT_EQ(admitted->last().identity, aliceUid);
    EXPECT_EQ(admitted->last().name, "Dr Alice");
    EXPECT_EQ(admitted->first().secret, admitted->last().secret);
    EXPECT_GE(admitted->last().secret.size(), 32);
    auto s = bob.scope();
    EXPECT_THROW(await(bob.backend().firestore().doc("callRooms/c1").get()), BackendError);
}

// Host controls act on the rows of those in the room: joining must leave one, or a host cannot
// mute the guest they just admitted.
TEST_F(CallFunctionsTest, JoiningAMeetingKeepsTheParticipantRowHostControlsActOn) {
    seed("meetings/m1", {{"hostId", aliceUid},
                         {"memberIds", Array{aliceUid, bobUid, carolUid}},
                         {"guestIds", Array{bobUid}},
                         {"status", "live"}});
    seed("meetings/m1/participants/" + carolUid, {{"handRaised", true}});
    seed("calls/c1", callDoc(aliceUid, bobUid));
    EXPECT_EQ(call(alice, "muteParticipant",
                   {{"meetingId", "m1"}, {"targetIdentity", bobUid}, {"muted", true}})
                  .second,
              "not-found");

    for (TestEnvironment* who : {&alice, &bob, &carol})
        ASSERT_TRUE(call(*who, "getCallToken", {{"roomName", "m1"}}).second.isEmpty());
    ASSERT_TRUE(call(bob, "getCallToken", {{"roomName", "c1"}}).second.isEmpty());

    auto s = alice.scope();
    const auto row = [&](const QString& uid) {
        return await(alice.admin().doc("meetings/m1/participants/" + uid).get());
    };
    EXPECT_EQ(row(aliceUid).get("role").toString(), "host");
    EXPECT_EQ(row(aliceUid).get("displayName").toString(), "Dr Alice");
    EXPECT_EQ(row(bobUid).get("role").toString(), "guest");
    EXPECT_EQ(row(carolUid).get("role").toString(), "attendee");
    EXPECT_TRUE(row(carolUid).get("handRaised").toBool());
    EXPECT_FALSE(await(alice.admin().doc("meetings/c1/participants/" + bobUid).get()).exists());

    EXPECT_EQ(call(alice, "muteParticipant",
                   {{"meetingId", "m1"}, {"targetIdentity", bobUid}, {"muted", true}})
                  .second,
              "");
    EXPECT_TRUE(row(bobUid).get("muted").toBool());
}

// The cap counts those in the room now: whoever left, was removed or only raised a hand before
// joining frees the place, and nobody takes away another member's place but a host.
TEST_F(CallFunctionsTest, TheMeetingCapCountsOnlyThoseStillInTheRoom) {
    seed("meetings/m1", {{"hostId", aliceUid},
                         {"memberIds", Array{aliceUid, bobUid, carolUid}},
                         {"maxParticipants", 1},
                         {"status", "live"}});
    const auto row = [&](const QString& uid) {
        auto s = alice.scope();
        return await(alice.admin().doc("meetings/m1/participants/" + uid).get()).exists();
    };
    const auto join = [&](TestEnvironment& who) {
        return call(who, "getCallToken", {{"roomName", "m1"}}).second;
    };

    ASSERT_EQ(call(carol, "setHandRaised", {{"meetingId", "m1"}, {"raised", true}}).second, "");
    ASSERT_EQ(join(bob), "");
    EXPECT_EQ(join(carol), "permission-denied");

    // A plain member can neither remove another's row nor leave in their name.
    EXPECT_EQ(
        call(carol, "removeParticipant", {{"meetingId", "m1"}, {"targetIdentity", bobUid}}).second,
        "permission-denied");
    EXPECT_EQ(call(carol, "leaveMeeting", {{"meetingId", "m1"}, {"targetIdentity", bobUid}}).second,
              "");
    EXPECT_TRUE(row(bobUid));
    EXPECT_EQ(join(carol), "permission-denied");

    EXPECT_EQ(call(bob, "leaveMeeting", {{"meetingId", "m1"}}).second, "");
    EXPECT_FALSE(row(bobUid));
    EXPECT_EQ(call(bob, "leaveMeeting", {{"meetingId", "m1"}}).second, "");
    EXPECT_EQ(join(carol), "");
    EXPECT_EQ(join(bob), "permission-denied");

    // The host's removal frees the place as well.
    EXPECT_EQ(call(alice, "removeParticipant", {{"meetingId", "m1"}, {"targetIdentity", carolUid}})
                  .second,
              "");
    EXPECT_FALSE(row(carolUid));
    EXPECT_EQ(join(bob), "");
}

// A member asks for admission after admission from one desktop, as a modified client would: each
// takes the place of the one before, so the meeting holds one seat of theirs; a second desktop
// of the same account is a seat of its own, and a renewal keeps its seat.
TEST_F(CallFunctionsTest, EachNewAdmissionOfOneDesktopTakesThePlaceOfTheOneBefore) {
    seed("meetings/m1", {{"hostId", aliceUid},
                         {"memberIds", Array{aliceUid, bobUid, carolUid}},
                         {"maxParticipants", 2},
                         {"status", "live"}});
    const auto joinFrom = [&](const QString& desktop, const Fields& extra = {}) {
        local::Identity who;
        who.uid = bobUid;
        who.linkId = desktop;
        Fields args{{"roomName", "m1"}};
        for (auto it = extra.begin(); it != extra.end(); ++it) args.insert(it.key(), it.value());
        auto s = bob.scope();
        return await(bob.backend().localFunctions().callAs(who, "getCallToken", args));
    };
    const auto seats = [&] {
        auto s = alice.scope();
        QMap<QString, int> byDesktop;
        const QuerySnapshot all = await(alice.admin().collection("callRooms/m1/admissions").get());
        for (const DocumentSnapshot& d : all.docs()) {
            EXPECT_EQ(d.get("uid").toString(), bobUid);
            byDesktop[d.get("desktop").toString()] += 1;
        }
        return byDesktop;
    };
    for (int i = 0; i < 40; ++i) joinFrom("desk-1");
    EXPECT_EQ(seats(), (QMap<QString, int>{{"desk-1", 1}}));
    joinFrom("desk-2");
    EXPECT_EQ(seats(), (QMap<QString, int>{{"desk-1", 1}, {"desk-2", 1}}));
    // A renewal names its admission and stays in it.
    QString seat;
    {
        auto s = alice.scope();
        const QuerySnapshot all = await(alice.admin().collection("callRooms/m1/admissions").get());
        for (const DocumentSnapshot& d : all.docs()) {
            if (d.get("desktop").toString() == "desk-2") seat = d.id();
        }
    }
    joinFrom("desk-2", {{"feedId", seat}});
    EXPECT_EQ(seats(), (QMap<QString, int>{{"desk-1", 1}, {"desk-2", 1}}));
    // The cap counts people: carol still finds the one place left.
    EXPECT_EQ(call(carol, "getCallToken", {{"roomName", "m1"}}).second, "");
}

// The host's mute lives where the member cannot reach it: leaving the meeting, joining again
// and anything the member writes leave it in place, and the row shows it again on return; only
// the host's ask to unmute lifts it.
TEST_F(CallFunctionsTest, AHostsMuteOutlivesTheMembersLeavingAndEndsOnlyWithTheAsk) {
    seed("meetings/m1",
         {{"hostId", aliceUid}, {"memberIds", Array{aliceUid, bobUid}}, {"status", "live"}});
    const auto held = [&] {
        auto s = alice.scope();
        return await(alice.admin().doc("callRooms/m1/holds/" + bobUid).get()).exists();
    };
    const auto rowMuted = [&] {
        auto s = alice.scope();
        return await(alice.admin().doc("meetings/m1/participants/" + bobUid).get())
            .get("muted")
            .toBool();
    };
    ASSERT_EQ(call(bob, "getCallToken", {{"roomName", "m1"}}).second, "");
    ASSERT_EQ(call(alice, "muteParticipant",
                   {{"meetingId", "m1"}, {"targetIdentity", bobUid}, {"muted", true}})
                  .second,
              "");
    EXPECT_TRUE(held());
    // What bob can do about it: leave, come back, write the hold or his row himself.
    EXPECT_EQ(call(bob, "leaveMeeting", {{"meetingId", "m1"}}).second, "");
    EXPECT_TRUE(held());
    {
        auto s = bob.scope();
        for (const QString& path : {"callRooms/m1/holds/" + bobUid, QString("callRooms/m1")}) {
            SCOPED_TRACE(path.toStdString());
            EXPECT_THROW(await(bob.backend().firestore().doc(path).remove()), BackendError);
        }
        EXPECT_THROW(await(bob.backend()
                               .firestore()
                               .doc("meetings/m1/participants/" + bobUid)
                               .set({{"muted", false}}, SetOptions::mergeFields())),
                     BackendError);
    }
    EXPECT_TRUE(held());
    ASSERT_EQ(call(bob, "getCallToken", {{"roomName", "m1"}}).second, "");
    EXPECT_TRUE(rowMuted());
    EXPECT_TRUE(held());

    ASSERT_EQ(call(alice, "muteParticipant",
                   {{"meetingId", "m1"}, {"targetIdentity", bobUid}, {"muted", false}})
                  .second,
              "");
    EXPECT_FALSE(held());
    // "Mute all" holds the same way.
    ASSERT_EQ(call(alice, "muteAll", {{"meetingId", "m1"}}).second, "");
    EXPECT_TRUE(held());
}

TEST_F(CallFunctionsTest, GetCallTokenWithoutMediaServerIsUnavailable) {
    seed("calls/c1", callDoc(aliceUid, bobUid));
    TestEnvironment dave{alice};
    {
        auto s = dave.scope();
        dave.signIn("+15550000002");
    }
    EXPECT_EQ(call(dave, "getCallToken", {{"roomName", "c1"}}).second, "unavailable");
}

TEST_F(CallFunctionsTest, AddCallParticipantsInvitesAndRingsForAJoinedMemberOnly) {
    Fields doc = callDoc(aliceUid, bobUid, "live");
    seed("calls/c1", doc);
    seed("users/" + carolUid, {{"displayName", "Dr Carol"}, {"verified", true}});

    EXPECT_EQ(
        call(bob, "addCallParticipants", {{"callId", "c1"}, {"uids", Array{carolUid}}}).second,
        "permission-denied");  // invited, not joined
    EXPECT_EQ(
        call(carol, "addCallParticipants", {{"callId", "c1"}, {"uids", Array{carolUid}}}).second,
        "permission-denied");
    // A call that does not exist answers as one of others does.
    EXPECT_EQ(call(carol, "addCallParticipants", {{"callId", "nowhere"}, {"uids", Array{carolUid}}})
                  .second,
              "permission-denied");
    EXPECT_EQ(call(alice, "addCallParticipants", {{"callId", "c1"}, {"uids", Array{"nobody-here"}}})
                  .second,
              "not-found");
    EXPECT_EQ(call(alice, "addCallParticipants", {{"callId", "c1"}, {"uids", Array{}}}).second,
              "invalid-argument");
    EXPECT_EQ(
        call(alice, "addCallParticipants", {{"callId", "c1"}, {"uids", Array{"../x"}}}).second,
        "invalid-argument");

    EXPECT_EQ(
        call(alice, "addCallParticipants", {{"callId", "c1"}, {"uids", Array{carolUid}}}).second,
        "");
    auto s = alice.scope();
    const Fields after = await(alice.admin().doc("calls/c1").get()).data();
    EXPECT_EQ(after.value("status").toString(), "live");  // a running call stays running
    EXPECT_TRUE(after.value("rungAt").toMap().value(carolUid).asTimestamp());
    EXPECT_EQ(after.value("participants").toMap().value(carolUid).toString(), "invited");
    EXPECT_EQ(after.value("participants").toMap().value(aliceUid).toString(), "joined");
    EXPECT_TRUE(after.value("inviteeIds").asArray()->contains(Value(carolUid)));
    EXPECT_EQ(after.value("memberIds").asArray()->size(), 3);
    // The new member may now join the room.
    EXPECT_EQ(call(carol, "getCallToken", {{"roomName", "c1"}}).second, "");
}

namespace {

using namespace std::chrono_literals;

// The outcome of a member's own read or write through the rules: "ok" or the failure's code.
QString asMember(TestEnvironment& who, const std::function<void(Firestore&)>& op) {
    auto s = who.scope();
    try {
        op(who.backend().firestore());
    } catch (const BackendError& e) {
        return e.code();
    }
    return "ok";
}

// A call as the caller's program rings it: the caller joined, the invitees invited, the start
// stamped by the server.
Fields ringing(const QString& id, const QString& caller, const QStringList& invitees) {
    Fields participants{{caller, "joined"}};
    for (const QString& uid : invitees) participants.insert(uid, "invited");
    return {{"callerId", caller},
            {"calleeId", invitees.size() == 1 ? invitees.first() : QString()},
            {"inviteeIds", invitees},
            {"memberIds", QStringList{caller} + invitees},
            {"type", "audio"},
            {"status", "ringing"},
            {"livekitRoom", id},
            {"startedAt", Value::serverTimestamp()},
            {"participants", participants}};
}

// A meeting as the host's program creates it.
Fields hosting(const QString& id, const QString& host, const QStringList& invitees,
               const QString& status = "live") {
    return {{"hostId", host},
            {"title", "Rounds"},
            {"inviteeIds", invitees},
            {"memberIds", QStringList{host} + invitees},
            {"status", status},
            {"livekitRoom", id},
            {"createdAt", Timestamp{5, 0}},
            {"mode", "interactive"},
            {"cohostIds", Array()},
            {"speakerIds", Array()},
            {"guestIds", Array()},
            {"locked", false},
            {"maxParticipants", 250},
            {"blockedIds", Array()},
            {"recordingStatus", "none"}};
}

}  // namespace

// A call document is the caller's ring and nothing else: whoever it names is among its members,
// it starts now by the server's clock, ringing, in its own room, and never under a meeting's id.
TEST_F(CallFunctionsTest, ACallIsAcceptedOnlyAsAnHonestRing) {
    seed("meetings/m1", hosting("m1", carolUid, {aliceUid, bobUid}));
    const base::DateTime now = alice.clock().now();
    struct Case {
        const char* what;
        std::function<void(Fields&, const QString& id)> change;
        bool allowed;
        QString id = {};
    };
    const QList<Case> cases{
        {"the honest ring", [](Fields&, const QString&) {}, true},
        {"the honest group ring",
         [&](Fields& f, const QString& id) {
             f = ringing(id, aliceUid, {bobUid, carolUid});
             f.insert("chatId", "g1");
         },
         true},
        {"an invitee who is no member",
         [&](Fields& f, const QString&) {
             f.insert("inviteeIds", QStringList{bobUid, carolUid});
         },
         false},
        {"a callee who is not rung",
         [&](Fields& f, const QString&) { f.insert("calleeId", carolUid); }, false},
        {"a member nobody rings",
         [&](Fields& f, const QString&) {
             f.insert("memberIds", QStringList{aliceUid, bobUid, carolUid});
         },
         false},
        {"the caller rings herself",
         [&](Fields& f, const QString&) {
             f.insert("inviteeIds", QStringList{aliceUid});
             f.insert("memberIds", QStringList{aliceUid, aliceUid});
         },
         false},
        {"a start from the client's clock an hour back",
         [&](Fields& f, const QString&) { f.insert("startedAt", now - 1h); }, false},
        {"a start in the future",
         [&](Fields& f, const QString&) { f.insert("startedAt", now + 1h); }, false},
        {"no start", [](Fields& f, const QString&) { f.remove("startedAt"); }, false},
        {"answered from the start",
         [](Fields& f, const QString&) { f.insert("status", "answered"); }, false},
        {"another room's name", [](Fields& f, const QString&) { f.insert("livekitRoom", "m1"); },
         false},
        {"no room name", [](Fields& f, const QString&) { f.remove("livekitRoom"); }, false},
        {"already ended",
         [](Fields& f, const QString&) { f.insert("endedAt", Value::serverTimestamp()); }, false},
        {"ring times of its own",
         [&](Fields& f, const QString&) {
             f.insert("rungAt", Fields{{bobUid, Value::serverTimestamp()}});
         },
         false},
        {"an entry for someone not in it",
         [&](Fields& f, const QString&) {
             f.insert("participants",
                      Fields{{aliceUid, "joined"}, {bobUid, "invited"}, {carolUid, "invited"}});
         },
         false},
        {"someone else joined already",
         [&](Fields& f, const QString&) {
             f.insert("participants", Fields{{aliceUid, "joined"}, {bobUid, "joined"}});
         },
         false},
        {"under a meeting's id", [](Fields&, const QString&) {}, false, "m1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = c.id.isEmpty() ? QStringLiteral("c%1").arg(++n) : c.id;
        Fields doc = ringing(id, aliceUid, {bobUid});
        c.change(doc, id);
        EXPECT_EQ(asMember(alice, [&](Firestore& db) { await(db.doc("calls/" + id).set(doc)); }),
                  c.allowed ? "ok" : "permission-denied");
    }

    // Nor does a meeting take a call's id; under an id of its own it is created.
    EXPECT_EQ(asMember(alice,
                       [&](Firestore& db) {
                           await(db.doc("meetings/c1").set(hosting("c1", aliceUid, {bobUid})));
                       }),
              "permission-denied");
    EXPECT_EQ(asMember(alice,
                       [&](Firestore& db) {
                           await(db.doc("meetings/m2").set(hosting("m2", aliceUid, {bobUid})));
                       }),
              "ok");
    // Both in one batch: each sees the other.
    EXPECT_EQ(asMember(alice,
                       [&](Firestore& db) {
                           await(db.batch()
                                     .set(db.doc("calls/m3"), ringing("m3", aliceUid, {bobUid}))
                                     .set(db.doc("meetings/m3"), hosting("m3", aliceUid, {bobUid}))
                                     .commit());
                       }),
              "permission-denied");
}

// Each member moves a call only as their own part in it allows: an answer by an invitee who
// joins, a decline by the one callee of a call still ringing, the end for everyone by the last
// one in it or by a side of a one-to-one call that is in it; nobody rings it again, misses it
// or brings an over call back.
TEST_F(CallFunctionsTest, CallStatusMovesFollowEachMembersPart) {
    const auto oneToOne = [&](const QString& status, const QString& aliceIs, const QString& bobIs) {
        Fields f = callDoc(aliceUid, bobUid, status);
        f.insert("participants", Fields{{aliceUid, aliceIs}, {bobUid, bobIs}});
        return f;
    };
    const auto group = [&](const QString& status, const QString& aliceIs, const QString& bobIs,
                           const QString& carolIs) {
        return Fields{
            {"callerId", aliceUid},
            {"calleeId", ""},
            {"chatId", "g1"},
            {"inviteeIds", QStringList{bobUid, carolUid}},
            {"memberIds", QStringList{aliceUid, bobUid, carolUid}},
            {"status", status},
            {"participants", Fields{{aliceUid, aliceIs}, {bobUid, bobIs}, {carolUid, carolIs}}}};
    };
    const auto entry = [](const QString& uid, const char* state) {
        return std::pair<QString, Value>("participants." + uid, QString::fromLatin1(state));
    };
    const auto ending = [&](const QString& uid) {
        return Fields{
            {"status", "ended"}, {"endedAt", Value::serverTimestamp()}, entry(uid, "left")};
    };
    struct Case {
        const char* what;
        Fields call;
        TestEnvironment* who;
        Fields update;
        bool allowed;
    };
    const QList<Case> cases{
        {"the caller hangs up before an answer", oneToOne("ringing", "joined", "invited"), &alice,
         ending(aliceUid), true},
        {"the callee ends it instead of declining", oneToOne("ringing", "joined", "invited"), &bob,
         ending(bobUid), false},
        {"the callee declines",
         oneToOne("ringing", "joined", "invited"),
         &bob,
         {{"status", "rejected"}, {"endedAt", Value::serverTimestamp()}, entry(bobUid, "declined")},
         true},
        {"the caller declines her own call",
         oneToOne("ringing", "joined", "invited"),
         &alice,
         {{"status", "rejected"},
          {"endedAt", Value::serverTimestamp()},
          entry(aliceUid, "declined")},
         false},
        {"the callee answers",
         oneToOne("ringing", "joined", "invited"),
         &bob,
         {{"status", "answered"}, entry(bobUid, "joined")},
         true},
        {"the caller answers in the callee's place",
         oneToOne("ringing", "joined", "invited"),
         &alice,
         {{"status", "answered"}},
         false},
        {"a one-to-one answer to a group call",
         group("ringing", "joined", "invited", "invited"),
         &bob,
         {{"status", "answered"}, entry(bobUid, "joined")},
         false},
        {"a group invitee answers",
         group("ringing", "joined", "invited", "invited"),
         &bob,
         {{"status", "live"}, entry(bobUid, "joined")},
         true},
        {"a group call declined as if one to one",
         group("ringing", "joined", "invited", "invited"),
         &bob,
         {{"status", "rejected"}, {"endedAt", Value::serverTimestamp()}, entry(bobUid, "declined")},
         false},
        {"either side ends an answered call", oneToOne("answered", "joined", "joined"), &bob,
         ending(bobUid), true},
        {"one who left ends it for those still in", group("live", "left", "joined", "invited"),
         &alice, ending(aliceUid), false},
        {"one only invited ends it for those in", group("live", "left", "joined", "invited"),
         &carol, ending(carolUid), false},
        {"the last one in ends it", group("live", "left", "joined", "invited"), &bob,
         ending(bobUid), true},
        {"one of several in ends it for all", group("live", "joined", "joined", "invited"), &bob,
         ending(bobUid), false},
        {"one of several in leaves",
         group("live", "joined", "joined", "invited"),
         &bob,
         {entry(bobUid, "left")},
         true},
        {"a member rings it again",
         group("live", "joined", "joined", "invited"),
         &alice,
         {{"status", "ringing"}},
         false},
        {"a member marks it missed",
         oneToOne("ringing", "joined", "invited"),
         &alice,
         {{"status", "missed"}, {"endedAt", Value::serverTimestamp()}},
         false},
        {"a member marks their own entry missed",
         oneToOne("ringing", "joined", "invited"),
         &bob,
         {entry(bobUid, "missed")},
         false},
        {"an end time without the end",
         group("live", "joined", "joined", "invited"),
         &bob,
         {{"endedAt", Value::serverTimestamp()}},
         false},
        {"an ended call answered again",
         oneToOne("ended", "left", "joined"),
         &bob,
         {{"status", "answered"}},
         false},
        {"a missed call ended later", oneToOne("missed", "joined", "missed"), &alice,
         ending(aliceUid), false},
        {"a declined call made live",
         oneToOne("rejected", "joined", "declined"),
         &bob,
         {{"status", "live"}, entry(bobUid, "joined")},
         false},
        {"coming back into an ended call",
         oneToOne("ended", "left", "left"),
         &bob,
         {entry(bobUid, "joined")},
         false},
        {"hiding an ended call from one's log",
         oneToOne("ended", "left", "left"),
         &bob,
         {entry(bobUid, "hidden")},
         true},
        {"leaving a call that ended meanwhile",
         oneToOne("ended", "left", "joined"),
         &bob,
         {entry(bobUid, "left")},
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QStringLiteral("calls/k%1").arg(++n);
        seed(path, c.call);
        EXPECT_EQ(asMember(*c.who, [&](Firestore& db) { await(db.doc(path).update(c.update)); }),
                  c.allowed ? "ok" : "permission-denied");
    }
}

// Someone added to a call rings from the moment they are added, on their own time-out, and the
// call goes on: a running call is never missed because its start lies more than a minute back.
TEST_F(CallFunctionsTest, SomeoneAddedRingsOnTheirOwnTimeOutAndTheCallGoesOn) {
    struct Check {
        base::Millis after;  // since the member was added
        QString status, bob, carol;
    };
    struct Scenario {
        const char* what;
        QString status;  // when Carol is added
        QString bobIs;
        base::Millis startedBefore;  // how long before Carol is added the call was placed
        QList<Check> checks;
    };
    const QList<Scenario> scenarios{
        {"added to an answered call placed five minutes ago",
         "answered",
         "joined",
         5min,
         {{2s, "live", "joined", "invited"},
          {59s, "live", "joined", "invited"},
          {61s, "live", "joined", "missed"}}},
        {"added to a call still ringing",
         "ringing",
         "invited",
         40s,
         {{2s, "ringing", "invited", "invited"},
          {25s, "ringing", "missed", "invited"},
          {61s, "missed", "missed", "missed"}}},
    };
    seed("users/" + carolUid, {{"displayName", "Dr Carol"}, {"verified", true}});
    int n = 0;
    for (const Scenario& sc : scenarios) {
        SCOPED_TRACE(sc.what);
        const QString id = QStringLiteral("r%1").arg(++n);
        Fields doc = callDoc(aliceUid, bobUid, sc.status);
        doc.insert("startedAt", alice.clock().now() - sc.startedBefore);
        doc.insert("participants", Fields{{aliceUid, "joined"}, {bobUid, sc.bobIs}});
        seed("calls/" + id, doc);
        ASSERT_EQ(
            call(alice, "addCallParticipants", {{"callId", id}, {"uids", Array{carolUid}}}).second,
            "");
        base::Millis elapsed{0};
        for (const Check& check : sc.checks) {
            alice.advance(check.after - elapsed);
            elapsed = check.after;
            auto s = alice.scope();
            const Fields now = await(alice.admin().doc("calls/" + id).get()).data();
            const Fields entries = now.value("participants").toMap();
            SCOPED_TRACE(check.after.count());
            EXPECT_EQ(now.value("status").toString(), check.status);
            EXPECT_EQ(entries.value(bobUid).toString(), check.bob);
            EXPECT_EQ(entries.value(carolUid).toString(), check.carol);
            EXPECT_EQ(now.contains("endedAt"), check.status == "missed");
        }
    }

    // A second add rings afresh someone whose ring had timed out.
    ASSERT_EQ(
        call(alice, "addCallParticipants", {{"callId", "r1"}, {"uids", Array{carolUid}}}).second,
        "");
    auto s = alice.scope();
    const Fields again = await(alice.admin().doc("calls/r1").get()).data();
    EXPECT_EQ(again.value("participants").toMap().value(carolUid).toString(), "invited");
    EXPECT_EQ(again.value("status").toString(), "live");
    EXPECT_EQ(again.value("inviteeIds"), Value(QStringList{bobUid, carolUid}));
    EXPECT_EQ(again.value("memberIds"), Value(QStringList{aliceUid, bobUid, carolUid}));
}

// A room is one call's or one meeting's: a name that both a call and a meeting hold, or a
// document that names another room, lets nobody in, so a call can never open a meeting's room
// past its passcode, waiting room, lock, blocks and end.
TEST_F(CallFunctionsTest, OneKindOfRoomNeverStandsInForTheOther) {
    Fields twinCall = callDoc(aliceUid, bobUid);
    seed("calls/twin", twinCall);
    seed("meetings/twin", hosting("twin", carolUid, {}));
    Fields pointing = callDoc(aliceUid, bobUid);
    pointing.insert("livekitRoom", "m1");
    seed("calls/c-pointing", pointing);
    seed("meetings/m1", hosting("m1", carolUid, {}));
    Fields meetingPointing = hosting("m-pointing", carolUid, {aliceUid});
    meetingPointing.insert("livekitRoom", "c1");
    seed("meetings/m-pointing", meetingPointing);
    Fields honest = callDoc(aliceUid, bobUid);
    honest.insert("livekitRoom", "c1");
    seed("calls/c1", honest);

    struct Case {
        const char* what;
        TestEnvironment* who;
        QString room;
        QString code;
    };
    const QList<Case> cases{
        {"the call's caller, by a shared name", &alice, "twin", "permission-denied"},
        {"the meeting's host, by a shared name", &carol, "twin", "permission-denied"},
        {"a call naming a meeting's room", &alice, "c-pointing", "permission-denied"},
        {"a meeting naming a call's room", &alice, "m-pointing", "permission-denied"},
        {"the host of the meeting that room is", &carol, "m1", ""},
        {"a member of the honest call", &bob, "c1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(call(*c.who, "getCallToken", {{"roomName", c.room}}).second, c.code);
    }
}

// A meeting's status moves only forward and only by its host: a co-host cannot reach the end
// for everyone by writing the status, and nothing revives an ended or cancelled meeting.
TEST_F(CallFunctionsTest, MeetingStatusMovesForwardAndOnlyByTheHost) {
    const auto meeting = [&](const QString& status) {
        Fields m = hosting("", aliceUid, {bobUid, carolUid}, status);
        m.remove("livekitRoom");
        m.insert("cohostIds", QStringList{carolUid});
        return m;
    };
    const auto cancelling = [](const QString& by) {
        return Fields{{"status", "cancelled"},
                      {"cancelledAt", Value::serverTimestamp()},
                      {"cancelledBy", by},
                      {"cancelReason", "Clinic ran late"}};
    };
    const Fields ending{{"status", "ended"}, {"endedAt", Value::serverTimestamp()}};
    struct Case {
        const char* what;
        QString status;
        TestEnvironment* who;
        Fields update;
        bool allowed;
    };
    const QList<Case> cases{
        {"the host starts a scheduled meeting", "scheduled", &alice, {{"status", "live"}}, true},
        {"the host ends a meeting never started", "scheduled", &alice, ending, true},
        {"the host ends a live meeting", "live", &alice, ending, true},
        {"the host cancels a scheduled meeting", "scheduled", &alice, cancelling(aliceUid), true},
        {"the host cancels a live meeting", "live", &alice, cancelling(aliceUid), true},
        {"the host cancels in the co-host's name", "live", &alice, cancelling(carolUid), false},
        {"the host revives an ended meeting", "ended", &alice, {{"status", "live"}}, false},
        {"the host reschedules a cancelled meeting",
         "cancelled",
         &alice,
         {{"status", "scheduled"}},
         false},
        {"the host cancels an ended meeting", "ended", &alice, cancelling(aliceUid), false},
        {"the host ends a cancelled meeting", "cancelled", &alice, ending, false},
        {"the host turns a live meeting back", "live", &alice, {{"status", "scheduled"}}, false},
        {"the host stamps an end without ending",
         "live",
         &alice,
         {{"endedAt", Value::serverTimestamp()}},
         false},
        {"the host clears the status", "live", &alice, {{"status", Value::deleteField()}}, false},
        {"a co-host ends it for everyone by the status", "live", &carol, ending, false},
        {"a co-host cancels it", "live", &carol, cancelling(carolUid), false},
        {"a co-host starts it", "scheduled", &carol, {{"status", "live"}}, false},
        {"a co-host renames it", "live", &carol, {{"title", "Grand rounds"}}, true},
        {"a member ends it", "live", &bob, ending, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QStringLiteral("meetings/s%1").arg(++n);
        seed(path, meeting(c.status));
        EXPECT_EQ(asMember(*c.who, [&](Firestore& db) { await(db.doc(path).update(c.update)); }),
                  c.allowed ? "ok" : "permission-denied");
    }

    // The end for everyone stays the host's, and leaves a cancelled meeting cancelled.
    seed("meetings/f1", meeting("live"));
    seed("meetings/f2", meeting("cancelled"));
    EXPECT_EQ(call(carol, "endMeetingForAll", {{"meetingId", "f1"}}).second, "permission-denied");
    EXPECT_EQ(call(alice, "endMeetingForAll", {{"meetingId", "f2"}}).second, "failed-precondition");
    EXPECT_EQ(call(alice, "endMeetingForAll", {{"meetingId", "f1"}}).second, "");
    auto s = alice.scope();
    EXPECT_EQ(await(alice.admin().doc("meetings/f1").get()).get("status").toString(), "ended");
    EXPECT_EQ(await(alice.admin().doc("meetings/f2").get()).get("status").toString(), "cancelled");
}

// A live meeting that everyone has left ends by itself after the grace time, as the end for
// everyone ends it; whoever is still in it, or comes back in time, keeps it running. Someone
// whose program died is in it until their room token could no longer admit them.
TEST_F(CallFunctionsTest, ALiveMeetingEveryoneLeftEndsAfterTheGraceTime) {
    using local::EmptyMeetingCloser;
    const base::Millis grace = EmptyMeetingCloser::kGrace;
    const base::Millis presence = EmptyMeetingCloser::presenceWindow();
    // Each step reaches the backend's listeners before the clock moves on.
    const auto join = [&](TestEnvironment& who, const QString& id) {
        ASSERT_EQ(call(who, "getCallToken", {{"roomName", id}}).second, "");
        testing_support::pump();
    };
    const auto leave = [&](TestEnvironment& who, const QString& id) {
        ASSERT_EQ(call(who, "leaveMeeting", {{"meetingId", id}}).second, "");
        testing_support::pump();
    };
    const auto stored = [&](const QString& id) {
        auto s = alice.scope();
        return await(alice.admin().doc("meetings/" + id).get()).data();
    };
    const auto status = [&](const QString& id) { return stored(id).value("status").toString(); };
    const auto rows = [&](const QString& id) {
        auto s = alice.scope();
        return await(alice.admin().collection("meetings/" + id + "/participants").get()).size();
    };

    // Everyone leaves: it stays live for the grace time, then ends.
    seed("meetings/left", hosting("left", aliceUid, {bobUid}));
    testing_support::pump();
    join(alice, "left");
    join(bob, "left");
    leave(alice, "left");
    leave(bob, "left");
    alice.advance(grace - 1s);
    EXPECT_EQ(status("left"), "live");
    alice.advance(2s);
    EXPECT_EQ(status("left"), "ended");
    EXPECT_TRUE(stored("left").value("endedAt").asTimestamp());

    // Someone who comes back within the grace time keeps it going; one still in it too.
    Fields recorded = hosting("back", aliceUid, {bobUid});
    recorded.insert("recordingStatus", "recording");
    seed("meetings/back", recorded);
    testing_support::pump();
    join(alice, "back");
    join(bob, "back");
    leave(alice, "back");
    leave(bob, "back");
    alice.advance(grace / 2);
    join(bob, "back");
    alice.advance(grace * 2);
    EXPECT_EQ(status("back"), "live");

    // Bob's program dies without leaving: he counts until his token could not admit him, then
    // the grace time runs; the recording is saved as at any end.
    alice.advance(presence - grace * 3);
    EXPECT_EQ(status("back"), "live");
    alice.advance(grace + 2 * grace);
    EXPECT_EQ(status("back"), "ended");
    EXPECT_EQ(stored("back").value("recordingStatus").toString(), "processing");
    EXPECT_EQ(rows("back"), 0);
    EXPECT_EQ(call(bob, "getCallToken", {{"roomName", "back"}}).second, "permission-denied");

    // A scheduled meeting nobody has joined waits for its time.
    seed("meetings/later", hosting("later", aliceUid, {bobUid}, "scheduled"));
    alice.advance(24h);
    EXPECT_EQ(status("later"), "scheduled");
}
