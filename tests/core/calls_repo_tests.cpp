#include <gtest/gtest.h>

#include "backend/firestore.h"
#include "backend/local/call_timeouts.h"
#include "backend/local/engine.h"
#include "backend/local/local_backend.h"
#include "base/errors.h"
#include "core/calls/call_room_service.h"
#include "core/calls_meetings_support.h"
#include "core/firestore/calls_repo.h"
#include "core/firestore/field_reader.h"
#include "core/firestore/firestore_paths.h"
#include "testing/test_environment.h"

using namespace calls_testing;

namespace {

// Alice, Bob and Carol on one store with the rules of calls in force.
class CallsTest : public calls_testing::ThreeMembers {
protected:
    backend::Fields stored(const QString& callId) {
        auto s = alice.scope();
        return await(alice.backend().adminFirestore().doc(QStringLiteral("calls/") + callId).get())
            .data();
    }
    QString status(const QString& callId) {
        return stored(callId).value(QStringLiteral("status")).toString();
    }
    QString entry(const QString& callId, const QString& uid) {
        return stored(callId).value(QStringLiteral("participants")).toMap().value(uid).toString();
    }
};

TEST_F(CallsTest, RingReachesTheCalleeWhoAnswersAndTheCallerEnds) {
    FsCall call;
    {
        auto s = alice.scope();
        call = await(CallsRepo::instance().ring(bobUid, CallType::Video));
    }
    const backend::Fields doc = stored(call.callId);
    EXPECT_EQ(doc.value("calleeId"), backend::Value(bobUid));
    EXPECT_EQ(doc.value("inviteeIds"), backend::Value(QStringList{bobUid}));
    EXPECT_EQ(doc.value("memberIds"), backend::Value(QStringList{aliceUid, bobUid}));
    EXPECT_EQ(doc.value("livekitRoom"), backend::Value(call.callId));
    EXPECT_EQ(doc.value("type"), backend::Value("video"));
    EXPECT_FALSE(doc.contains("chatId"));
    EXPECT_FALSE(doc.contains("endedAt"));
    EXPECT_EQ(entry(call.callId, aliceUid), "joined");
    EXPECT_EQ(entry(call.callId, bobUid), "invited");

    auto b = bob.scope();
    StreamCapture<QList<FsCall>> incoming(CallsRepo::instance().watchIncomingCalls());
    pump();
    ASSERT_TRUE(incoming.value());
    ASSERT_EQ(incoming.value()->size(), 1);
    EXPECT_EQ(incoming.value()->first().callId, call.callId);
    EXPECT_EQ(incoming.value()->first().callerId, aliceUid);

    await(CallsRepo::instance().answer(call.callId));
    pump();
    EXPECT_EQ(status(call.callId), "answered");
    EXPECT_EQ(entry(call.callId, bobUid), "joined");
    EXPECT_TRUE(incoming.value()->isEmpty());

    {
        auto s = alice.scope();
        await(CallsRepo::instance().end(call.callId));  // either side ends a one-to-one call
    }
    EXPECT_EQ(status(call.callId), "ended");
    EXPECT_EQ(entry(call.callId, aliceUid), "left");
    const backend::Value endedAt = stored(call.callId).value("endedAt");
    EXPECT_TRUE(endedAt.asTimestamp());

    // Over is over: no answer brings it back, and Bob's hang-up keeps the end as it was.
    EXPECT_THROW(await(CallsRepo::instance().answer(call.callId)), base::StateError);
    EXPECT_EQ(status(call.callId), "ended");
    bob.advance(5s);
    await(CallsRepo::instance().end(call.callId));
    EXPECT_EQ(entry(call.callId, bobUid), "left");
    EXPECT_EQ(stored(call.callId).value("endedAt"), endedAt);
}

TEST_F(CallsTest, DecliningAOneToOneCallEndsItForTheCaller) {
    FsCall call;
    {
        auto s = alice.scope();
        call = await(CallsRepo::instance().ring(bobUid, CallType::Audio));
    }
    auto a = alice.scope();
    StreamCapture<std::optional<FsCall>> watched(CallsRepo::instance().watchCall(call.callId));
    {
        auto b = bob.scope();
        StreamCapture<QList<FsCall>> incoming(CallsRepo::instance().watchIncomingCalls());
        await(CallsRepo::instance().reject(call.callId));
        pump();
        EXPECT_TRUE(incoming.value() && incoming.value()->isEmpty());
    }
    pump();
    ASSERT_TRUE(watched.value() && *watched.value());
    EXPECT_EQ((*watched.value())->status, CallStatus::Rejected);
    EXPECT_TRUE((*watched.value())->endedAt);
    EXPECT_EQ((*watched.value())->participants.value(bobUid), "declined");

    // A vanished call is none on the stream; answer, reject and end do nothing.
    await(alice.backend().adminFirestore().doc(QStringLiteral("calls/") + call.callId).remove());
    pump();
    ASSERT_TRUE(watched.value());
    EXPECT_FALSE(*watched.value());
    await(CallsRepo::instance().end(call.callId));
    // A vanished call names nobody: hiding it is refused, as for a call of others.
    EXPECT_EQ(codeOf([&] { await(CallsRepo::instance().deleteFromHistory(call.callId)); }),
              "permission-denied");
}

TEST_F(CallsTest, GroupCallGoesOnUntilTheLastJoinedMemberLeaves) {
    {
        auto s = alice.scope();
        EXPECT_THROW(
            await(CallsRepo::instance().ringGroup(QStringLiteral("c1"), {}, CallType::Audio)),
            base::ArgumentError);
        EXPECT_EQ(await(FirestorePaths::current()
                            .calls()
                            .whereArrayContains(QStringLiteral("memberIds"), aliceUid)
                            .get())
                      .size(),
                  0);
    }
    FsCall call;
    {
        auto s = alice.scope();
        call = await(CallsRepo::instance().ringGroup(
            QStringLiteral("c1"), {aliceUid, bobUid, carolUid}, CallType::Audio));
    }
    EXPECT_TRUE(call.isGroup());
    const backend::Fields doc = stored(call.callId);
    EXPECT_EQ(doc.value("inviteeIds"), backend::Value(QStringList{bobUid, carolUid}));
    EXPECT_EQ(doc.value("memberIds"), backend::Value(QStringList{aliceUid, bobUid, carolUid}));
    EXPECT_EQ(doc.value("calleeId"), backend::Value(""));
    EXPECT_EQ(doc.value("chatId"), backend::Value("c1"));
    EXPECT_EQ(entry(call.callId, carolUid), "invited");

    for (TestEnvironment* member : {&bob, &carol}) {
        auto s = member->scope();
        StreamCapture<QList<FsCall>> incoming(CallsRepo::instance().watchIncomingCalls());
        pump();
        ASSERT_TRUE(incoming.value());
        EXPECT_EQ(incoming.value()->size(), 1);
    }
    {
        auto s = bob.scope();
        await(CallsRepo::instance().answer(call.callId));
    }
    EXPECT_EQ(status(call.callId), "live");
    {
        auto s = carol.scope();
        await(CallsRepo::instance().reject(call.callId));  // only Carol's own entry
    }
    EXPECT_EQ(status(call.callId), "live");
    EXPECT_EQ(entry(call.callId, carolUid), "declined");
    {
        auto s = alice.scope();
        await(CallsRepo::instance().end(call.callId));  // Bob is still in
    }
    EXPECT_EQ(status(call.callId), "live");
    EXPECT_EQ(entry(call.callId, aliceUid), "left");
    EXPECT_FALSE(stored(call.callId).contains("endedAt"));
    {
        auto s = bob.scope();
        await(CallsRepo::instance().end(call.callId));
    }
    EXPECT_EQ(status(call.callId), "ended");
    EXPECT_TRUE(stored(call.callId).value("endedAt").asTimestamp());
}

TEST_F(CallsTest, HistoryIsNewestFirstAndHidingLeavesTheOtherLogs) {
    QString first, second;
    {
        auto s = alice.scope();
        first = await(CallsRepo::instance().ring(bobUid, CallType::Audio)).callId;
        alice.advance(60s);
        second = await(CallsRepo::instance().ring(bobUid, CallType::Video)).callId;
    }
    auto b = bob.scope();
    StreamCapture<QList<FsCall>> bobLog(CallsRepo::instance().watchMyCallHistory());
    await(CallsRepo::instance().deleteFromHistory(first));
    pump();
    ASSERT_TRUE(bobLog.value());
    ASSERT_EQ(bobLog.value()->size(), 1);
    EXPECT_EQ(bobLog.value()->first().callId, second);

    auto a = alice.scope();
    StreamCapture<QList<FsCall>> aliceLog(CallsRepo::instance().watchMyCallHistory());
    pump();
    ASSERT_TRUE(aliceLog.value());
    ASSERT_EQ(aliceLog.value()->size(), 2);
    EXPECT_EQ(aliceLog.value()->at(0).callId, second);
    EXPECT_EQ(aliceLog.value()->at(1).callId, first);

    // Carol is no member: she reads none of it.
    auto c = carol.scope();
    EXPECT_EQ(codeOf([&] { (void)await(FirestorePaths::current().call(first).get()); }),
              "permission-denied");
}

TEST_F(CallsTest, MembersWriteOnlyTheirOwnEntryAndNeverReviveACall) {
    QString id;
    {
        auto s = alice.scope();
        id = await(CallsRepo::instance().ring(bobUid, CallType::Audio)).callId;
    }
    auto b = bob.scope();
    const auto update = [&](const backend::Fields& f) {
        return codeOf([&] { await(FirestorePaths::current().call(id).update(f)); });
    };
    EXPECT_EQ(update({{QStringLiteral("participants.") + aliceUid, "left"}}), "permission-denied");
    EXPECT_EQ(update({{"participants", backend::Fields{{bobUid, "joined"}}}}),
              "permission-denied");  // the whole map
    EXPECT_EQ(update({{"memberIds", QStringList{bobUid}}}), "permission-denied");
    EXPECT_EQ(update({{"status", "missed"}}),
              "permission-denied");  // only the backend misses a call
    EXPECT_EQ(update({{QStringLiteral("participants.") + bobUid, "joined"}}), "ok");
    {
        auto c = carol.scope();
        EXPECT_EQ(codeOf([&] {
                      await(FirestorePaths::current().call(id).update(
                          {{QStringLiteral("participants.") + carolUid, "joined"}}));
                  }),
                  "permission-denied");
    }
    await(CallsRepo::instance().reject(id));
    EXPECT_EQ(update({{"status", "answered"}}), "permission-denied");
    EXPECT_EQ(update({{QStringLiteral("participants.") + bobUid, "hidden"}}), "ok");
}

TEST_F(CallsTest, EveryOperationNeedsASignedInUser) {
    bob.signOut();
    auto s = bob.scope();
    EXPECT_THROW(await(CallsRepo::instance().ring(aliceUid, CallType::Audio)), base::StateError);
    EXPECT_THROW(await(CallsRepo::instance().answer(QStringLiteral("x"))), base::StateError);
    EXPECT_THROW((void)CallsRepo::instance().watchIncomingCalls(), base::StateError);
}

TEST_F(CallsTest, ACallLeftRingingPastTheTimeOutIsMissed) {
    backend::local::MissedCallSweeper sweeper(
        backend::local::Engine::open(alice.backend().engine().folder()));
    sweeper.start();
    QString unanswered, answered;
    {
        auto s = alice.scope();
        unanswered = await(CallsRepo::instance().ring(bobUid, CallType::Audio)).callId;
        answered = await(CallsRepo::instance().ring(carolUid, CallType::Audio)).callId;
    }
    {
        auto s = carol.scope();
        await(CallsRepo::instance().answer(answered));
    }
    auto b = bob.scope();
    StreamCapture<QList<FsCall>> incoming(CallsRepo::instance().watchIncomingCalls());
    alice.advance(55s);
    EXPECT_EQ(status(unanswered), "ringing");
    alice.advance(10s);
    pump();
    EXPECT_EQ(status(unanswered), "missed");
    EXPECT_TRUE(stored(unanswered).value("endedAt").asTimestamp());
    EXPECT_EQ(status(answered), "answered");
    ASSERT_TRUE(incoming.value());
    EXPECT_TRUE(incoming.value()->isEmpty());
    EXPECT_THROW(await(CallsRepo::instance().answer(unanswered)), base::StateError);
}

// Someone added to a running call is rung on their own time-out: the call stays running, and
// their ring ends without ending it.
TEST_F(CallsTest, SomeoneAddedToARunningCallRingsOnTheirOwnTimeOut) {
    QString id;
    {
        auto s = alice.scope();
        id = await(CallsRepo::instance().ring(bobUid, CallType::Video)).callId;
    }
    {
        auto s = bob.scope();
        await(CallsRepo::instance().answer(id));
    }
    alice.advance(5min);
    calls_testing::adminSet(alice.backend(), "users/" + carolUid,
                            {{"displayName", "Dr Carol"}, {"verified", true}});
    {
        auto s = alice.scope();
        await(CallRoomService::instance().addCallParticipant(id, carolUid));
    }
    auto c = carol.scope();
    StreamCapture<QList<FsCall>> incoming(CallsRepo::instance().watchIncomingCalls());
    pump();
    ASSERT_TRUE(incoming.value());
    ASSERT_EQ(incoming.value()->size(), 1);
    EXPECT_EQ(incoming.value()->first().status, CallStatus::Live);
    EXPECT_EQ(status(id), "live");

    alice.advance(61s);
    pump();
    EXPECT_TRUE(incoming.value()->isEmpty());
    EXPECT_EQ(status(id), "live");
    EXPECT_EQ(entry(id, carolUid), "missed");
    EXPECT_EQ(entry(id, bobUid), "joined");
    EXPECT_FALSE(incoming.error());

    // Coming in late to a call still running is still possible.
    await(CallsRepo::instance().answer(id));
    EXPECT_EQ(entry(id, carolUid), "joined");
    EXPECT_EQ(status(id), "live");
}

// Hanging up while others are in a call ends it for everyone only for one who is in it: an
// invitee who never answered, or a member who left, only leaves.
TEST_F(CallsTest, AnInviteesHangUpNeverEndsTheCallForThoseInIt) {
    QString group, direct;
    {
        auto s = alice.scope();
        group = await(CallsRepo::instance().ringGroup(std::nullopt, {bobUid, carolUid},
                                                      CallType::Audio))
                    .callId;
        direct = await(CallsRepo::instance().ring(bobUid, CallType::Audio)).callId;
    }
    {
        auto s = bob.scope();
        await(CallsRepo::instance().answer(group));
        await(CallsRepo::instance().end(direct));  // rung, never answered
    }
    {
        auto s = carol.scope();
        await(CallsRepo::instance().end(group));
    }
    EXPECT_EQ(status(group), "live");
    EXPECT_EQ(entry(group, carolUid), "left");
    EXPECT_EQ(status(direct), "ringing");
    EXPECT_EQ(entry(direct, bobUid), "left");
    {
        auto s = alice.scope();
        await(CallsRepo::instance().end(direct));
        await(CallsRepo::instance().end(group));
    }
    EXPECT_EQ(status(direct), "ended");
    EXPECT_EQ(status(group), "live");  // Bob is still in it
    {
        auto s = bob.scope();
        await(CallsRepo::instance().end(group));
    }
    EXPECT_EQ(status(group), "ended");
}

// No call can make a member's list of ringing calls unreadable: a call that names a member it
// does not count among its members is refused, one left from before is readable by whoever it
// names, and a document that does not read as a call is left out.
TEST_F(CallsTest, NoCallMakesAMembersRingingListUnreadable) {
    auto b = bob.scope();
    StreamCapture<QList<FsCall>> incoming(CallsRepo::instance().watchIncomingCalls());
    pump();
    ASSERT_TRUE(incoming.value());
    {
        auto c = carol.scope();
        backend::Fields poison{{"callerId", carolUid},
                               {"inviteeIds", QStringList{bobUid}},
                               {"memberIds", QStringList{carolUid}},
                               {"status", "ringing"},
                               {"livekitRoom", "p1"},
                               {"startedAt", backend::Value::serverTimestamp()},
                               {"participants", backend::Fields{{carolUid, "joined"}}}};
        EXPECT_EQ(codeOf([&] { await(FirestorePaths::current().call("p1").set(poison)); }),
                  "permission-denied");
    }
    calls_testing::adminSet(alice.backend(), "calls/old",
                            {{"callerId", carolUid},
                             {"inviteeIds", QStringList{bobUid}},
                             {"memberIds", QStringList{carolUid}},
                             {"status", "ringing"}});
    calls_testing::adminSet(alice.backend(), "calls/odd",
                            {{"callerId", carolUid},
                             {"inviteeIds", QStringList{bobUid}},
                             {"memberIds", QStringList{carolUid, bobUid}},
                             {"status", "ringing"},
                             {"participants", QStringList{bobUid}}});
    QString id;
    {
        auto a = alice.scope();
        id = await(CallsRepo::instance().ring(bobUid, CallType::Audio)).callId;
    }
    pump();
    EXPECT_FALSE(incoming.error());
    ASSERT_TRUE(incoming.value());
    QStringList ids;
    for (const FsCall& call : *incoming.value()) ids.append(call.callId);
    ids.sort();
    QStringList expected{id, QStringLiteral("old")};
    expected.sort();
    EXPECT_EQ(ids, expected);
}

TEST(FsCallRecord, ReadsLenientlyAndStrictly) {
    TestEnvironment t;
    auto s = t.scope();
    const auto read = [](const backend::Fields& data) {
        return FsCall::fromDoc(
            backend::DocumentSnapshot(nullptr, QStringLiteral("calls/k1"), data));
    };
    const FsCall odd = read({{"callerId", "a"},
                             {"calleeId", "b"},
                             {"status", "on-hold"},
                             {"type", "hologram"},
                             {"participants", backend::Fields{{"a", 1}, {"b", true}}}});
    EXPECT_EQ(odd.status, CallStatus::Ringing);
    EXPECT_EQ(odd.type, CallType::Audio);
    EXPECT_EQ(odd.inviteeIds, QStringList{"b"});
    EXPECT_EQ(odd.memberIds, (QStringList{"a", "b"}));
    EXPECT_EQ(odd.livekitRoom, "k1");
    EXPECT_EQ(odd.startedAt, t.clock().now());
    EXPECT_EQ(odd.participants.value("a"), "1");
    EXPECT_EQ(odd.participants.value("b"), "true");
    EXPECT_FALSE(odd.isGroup());

    const FsCall group =
        read({{"callerId", "a"}, {"inviteeIds", QStringList{"b", "c"}}, {"status", "missed"}});
    EXPECT_EQ(group.memberIds, (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(group.isGroup());
    EXPECT_EQ(group.status, CallStatus::Missed);

    EXPECT_THROW(read({{"inviteeIds", "b"}}), RecordFormatError);
    EXPECT_THROW(read({{"participants", QStringList{"a"}}}), RecordFormatError);
}

}  // namespace
