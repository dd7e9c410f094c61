#include <gtest/gtest.h>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/functions.h"
#include "backend/local/call_functions.h"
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
        for (TestEnvironment* e : {&alice, &bob, &carol}) {
            local::registerCallFunctions(
                e->backend().localFunctions(),
                [log = admitted](QString r, QString s, QString i, QString n, qint64 x) {
                    return fakeAdmit(log, std::move(r), std::move(s), std::move(i), std::move(n),
                                     x);
                });
        }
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
        {"no such room", &bob, "nowhere", "not-found", ""},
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
    seed("users/" + carolUid, {{"displayName", "Dr Carol"}});

    EXPECT_EQ(
        call(bob, "addCallParticipants", {{"callId", "c1"}, {"uids", Array{carolUid}}}).second,
        "permission-denied");  // invited, not joined
    EXPECT_EQ(
        call(carol, "addCallParticipants", {{"callId", "c1"}, {"uids", Array{carolUid}}}).second,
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
    EXPECT_EQ(after.value("status").toString(), "ringing");
    EXPECT_EQ(after.value("participants").toMap().value(carolUid).toString(), "invited");
    EXPECT_EQ(after.value("participants").toMap().value(aliceUid).toString(), "joined");
    EXPECT_TRUE(after.value("inviteeIds").asArray()->contains(Value(carolUid)));
    EXPECT_EQ(after.value("memberIds").asArray()->size(), 3);
    // The new member may now join the room.
    EXPECT_EQ(call(carol, "getCallToken", {{"roomName", "c1"}}).second, "");
}
