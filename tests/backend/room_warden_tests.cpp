/*
 * Drives admissions, removals, mutes, recordings and closings through the backend's functions and
 * checks what reaches a fake room control and what stays in the store. Three signed-in
 * environments share one store. One warden answers their function calls and acts on the rooms, and
 * a second one, the watcher, informs the watch. Tests change documents or call functions, let the
 * listeners run, then compare the fake's record of requests with the stored admissions and meeting
 * fields. A separate test runs the companion program against the same kind of store and reads the
 * token it prints.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <functional>
#include <utility>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/functions.h"
#include "backend/local/call_functions.h"
#include "backend/local/empty_meeting_closer.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_functions.h"
#include "backend/local/room_control.h"
#include "backend/local/room_warden.h"
#include "backend/local/step.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using namespace backend;
using testing_support::await;
using testing_support::TestEnvironment;
using testing_support::waitUntil;

namespace {

// Stands in for the media server: answers at once and writes down what it was asked.
class FakeRooms final : public local::RoomControl {
public:
    struct Asked {
        QString what;
        QString room;
        // Holds the title for a "save" request, so a saved recording shows {"Ward round"} here. It
        // stays empty for closing, starting and stopping.
        QStringList feeds;
        QStringList tokens;
        // Set by a mute request alone: true to silence, false to lift it.
        bool flag = false;
    };

    QCoro::Task<local::RoomAdmission> admit(local::RoomEntry entry) override {
        entries.append(entry);
        // Runs after the entry is recorded and before the answer is given, which is the gap
        // between deciding on an admission and storing it. The race tests change documents here.
        if (duringAdmit) duringAdmit(entry);
        // The number is the count of entries so far, across all rooms and members: the first
        // admission of feed F gives "server-F-1", and its renewal "server-F-2" if nobody else was
        // admitted between. Clearing the entries starts the numbers again.
        const QString token = QStringLiteral("server-%1-%2").arg(entry.feed).arg(entries.size());
        // The caller gets the text with "token-" in front, while the last value is the plain id.
        // Withdrawals name the plain id, so that is what the tests compare.
        co_return local::RoomAdmission{QStringLiteral("ws://127.0.0.1:1"), "token-" + token, token};
    }
    QCoro::Task<> remove(QString room, QString, QStringList feeds, QStringList tokens) override {
        asked.append({QStringLiteral("remove"), room, feeds, tokens});
        co_return;
    }
    QCoro::Task<> muteAudio(QString room, QString, QStringList feeds, bool mute) override {
        asked.append({QStringLiteral("mute"), room, feeds, {}, mute});
        co_return;
    }
    QCoro::Task<> close(QString room, QString) override {
        asked.append({QStringLiteral("close"), room});
        co_return;
    }
    QCoro::Task<> startRecording(QString room, QString, QString) override {
        asked.append({QStringLiteral("start"), room});
        // Thrown after the request is written down, so a refused start still shows in the record.
        // The same holds for a failing save.
        if (!failStart.isEmpty()) throw base::StateError(failStart);
        co_return;
    }
    QCoro::Task<> stopRecording(QString room, QString, QString) override {
        asked.append({QStringLiteral("stop"), room});
        co_return;
    }
    QCoro::Task<QString> saveRecording(QString room, QString, QString title) override {
        asked.append({QStringLiteral("save"), room, {title}});
        if (!failSave.isEmpty()) throw base::StateError(failSave);
        co_return QStringLiteral("/videos/") + title + QStringLiteral(".webm");
    }
    void watch(QString room, QString, PublishPolicy mayPublish, MutePolicy isMuted,
               AdmittedPolicy) override {
        // Keeps the policies themselves and not their answers, so a test can ask them again after
        // a change to the meeting.
        watched.insert(room, std::move(mayPublish));
        mutedBy.insert(room, std::move(isMuted));
    }
    void recheck(QString room) override { rechecks.append(room); }
    // Takes away the publishing policy and leaves the muting one, so whether a room is still
    // watched is read from "watched".
    void unwatch(QString room) override { watched.remove(room); }

    // The requests in the order they came, which lets a test demand both the exact set and the
    // sequence.
    [[nodiscard]] QStringList whats() const {
        QStringList out;
        for (const Asked& a : asked) out.append(a.what);
        return out;
    }
    // Searches from the newest back and gives null if there was no such request, which the tests
    // use to show that the server heard nothing. The pointer leads into the list, so don't hold it
    // across a further request or a clear.
    [[nodiscard]] const Asked* last(const QString& what) const {
        for (qsizetype i = asked.size() - 1; i >= 0; --i) {
            if (asked[i].what == what) return &asked[i];
        }
        return nullptr;
    }

    QList<local::RoomEntry> entries;
    QList<Asked> asked;
    QString failStart;
    QString failSave;
    QMap<QString, PublishPolicy> watched;
    QMap<QString, MutePolicy> mutedBy;
    QStringList rechecks;
    std::function<void(const local::RoomEntry&)> duringAdmit;
};

class RoomWardenTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto s = alice.scope();
        // Built on alice's engine but installed on the functions of all three environments, so one
        // warden and one fake serve everybody's calls.
        warden = std::make_shared<local::RoomWarden>(alice.backend().sharedEngine(), rooms);
        for (TestEnvironment* e : {&alice, &bob, &carol})
            warden->installOn(e->backend().localFunctions());
        warden->start();
        watcher->start();
        await(alice.admin()
                  .doc("users/" + bobUid)
                  .set({{"displayName", "Dr Bob"}}, SetOptions::mergeFields()));
    }
    void TearDown() override {
        // The scope is opened again because both wardens are stopped as they were started, inside
        // alice's environment.
        auto s = alice.scope();
        watcher->stop();
        warden->stop();
    }

    // Replaces the whole document, so fields left by an earlier case are gone afterwards; "change"
    // touches just the fields it is given. Each helper first enters the scope of the environment
    // it works in and holds it until it returns.
    void seed(const QString& path, const Fields& data) {
        auto s = alice.scope();
        await(alice.admin().doc(path).set(data));
    }
    void change(const QString& path, const Fields& data) {
        auto s = alice.scope();
        await(alice.admin().doc(path).update(data));
    }
    [[nodiscard]] Fields stored(const QString& path) {
        auto s = alice.scope();
        return await(alice.admin().doc(path).get()).data();
    }
    [[nodiscard]] bool exists(const QString& path) {
        auto s = alice.scope();
        return await(alice.admin().doc(path).get()).exists();
    }
    // Lets the warden's listeners and detached work run.
    void settle() {
        auto s = alice.scope();
        testing_support::pump();
        // The condition cannot hold, so this waits out its full 150 ms. That gives work which
        // nothing in the test can wait for by name the time to finish.
        waitUntil([] { return false; }, 150);
        testing_support::pump();
    }

    // Turns a refusal into a value: an empty code means success, and on a BackendError the answer
    // is empty and the code is filled in. Other exceptions pass through and fail the test.
    static std::pair<Fields, QString> call(TestEnvironment& who, const QString& name,
                                           const Fields& args) {
        auto s = who.scope();
        try {
            return {await(who.backend().functions().call(name, args)), QString()};
        } catch (const BackendError& e) {
            return {{}, e.code()};
        }
    }
    // Joins the room; the feed of the admission.
    QString join(TestEnvironment& who, const QString& room) {
        const auto [answer, code] = call(who, "getCallToken", {{"roomName", room}});
        EXPECT_EQ(code, "") << room.toStdString();
        // The feed is read from the fake's latest entry, which belongs to this join because the
        // call has finished. After a failed call the entry may be an older one, but the
        // expectation above has then already failed the test.
        return rooms->entries.isEmpty() ? QString() : rooms->entries.last().feed;
    }
    // An admission asked from another desktop of the member's (another pairing).
    QString joinFromDesktop(TestEnvironment& who, const QString& uid, const QString& room,
                            const QString& desktop) {
        // Calls with an identity built by hand, because the link id is what sets this desktop
        // apart from the signed-in one. The member then holds two admissions in the same room,
        // each with its own feed.
        local::Identity caller;
        caller.uid = uid;
        caller.linkId = desktop;
        auto s = who.scope();
        (void)await(
            who.backend().localFunctions().callAs(caller, "getCallToken", {{"roomName", room}}));
        return rooms->entries.isEmpty() ? QString() : rooms->entries.last().feed;
    }
    // The same function as a join, with the feed to be kept. Only the code matters to the callers.
    QString renew(TestEnvironment& who, const QString& room, const QString& feed) {
        return call(who, "getCallToken", {{"roomName", room}, {"feedId", feed}}).second;
    }
    // Admissions are stored under the room with the feed as document id, so the ids found are the
    // feeds the member still holds.
    [[nodiscard]] QStringList admissionsOf(const QString& room, const QString& uid) {
        auto s = alice.scope();
        QStringList feeds;
        const QuerySnapshot snap = await(alice.admin()
                                             .collection("callRooms/" + room + "/admissions")
                                             .whereEqualTo("uid", uid)
                                             .get());
        for (const DocumentSnapshot& d : snap.docs()) feeds.append(d.id());
        return feeds;
    }

    void seedMeeting(const QString& id, const Fields& extra = {}) {
        Fields m{{"hostId", aliceUid},
                 {"title", "Ward round"},
                 {"memberIds", Array{aliceUid, bobUid, carolUid}},
                 {"status", "live"},
                 {"recordingStatus", "none"}};
        // Extra fields win over the defaults of the same name: passing a "memberIds" list replaces
        // the three members instead of adding to them.
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) m.insert(it.key(), it.value());
        seed("meetings/" + id, m);
    }

    // Must come first, since bob and carol are built from it and so share its store.
    TestEnvironment alice;
    TestEnvironment bob{alice};
    TestEnvironment carol{alice};
    // The three sign in while the fixture is being built, in the order of these members, so the
    // ids are known before SetUp and in every test body.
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
    // Declared above both wardens because the watcher's initializer below already uses it.
    std::shared_ptr<FakeRooms> rooms = std::make_shared<FakeRooms>();
    std::shared_ptr<local::RoomWarden> warden;
    // What runs beside the media server: the only one that informs the watch.
    std::shared_ptr<local::RoomWarden> watcher = [this] {
        auto s = alice.scope();
        return std::make_shared<local::RoomWarden>(alice.backend().sharedEngine(), rooms, true);
    }();
};

}  // namespace

TEST_F(RoomWardenTest, AnAdmissionLastsMinutesAndIsRenewedOnlyForItsHolder) {
    // Carol enters a locked meeting because she is a co-host. Bob is a plain member and is refused
    // at the end of this test for the same lock.
    seedMeeting("m1", {{"locked", true}, {"cohostIds", Array{carolUid}}});
    const QString feed = join(carol, "m1");
    ASSERT_FALSE(feed.isEmpty());
    const local::RoomEntry first = rooms->entries.last();
    EXPECT_EQ(first.uid, carolUid);
    EXPECT_EQ(first.role, "cohost");
    EXPECT_EQ(first.expiresAt - first.issuedAt, local::kRoomTokenLifetime.count());
    const Fields held = stored("callRooms/m1/admissions/" + feed);
    EXPECT_EQ(held.value("uid").toString(), carolUid);
    const Timestamp joinedAt =
        *stored("meetings/m1/participants/" + carolUid).value("joinedAt").asTimestamp();

    // The holder renews: the same feed, a new token, the old one withdrawn; the row stays,
    // admitted anew (a row not renewed within a token's life is someone gone).
    alice.advance(base::Millis(200'000));
    ASSERT_EQ(renew(carol, "m1", feed), "");
    EXPECT_EQ(rooms->entries.last().feed, feed);
    EXPECT_GT(rooms->entries.last().issuedAt, first.issuedAt);
    ASSERT_TRUE(rooms->last("remove"));
    EXPECT_EQ(rooms->last("remove")->tokens, QStringList{"server-" + feed + "-1"});
    // No feed is named, just the old token: withdrawing by feed would put out the very connection
    // that is being renewed.
    EXPECT_TRUE(rooms->last("remove")->feeds.isEmpty());
    EXPECT_GT(*stored("meetings/m1/participants/" + carolUid).value("joinedAt").asTimestamp(),
              joinedAt);

    // Nobody renews another's admission, one that does not exist, or by a crafted feed id.
    EXPECT_EQ(renew(bob, "m1", feed), "permission-denied");
    EXPECT_EQ(renew(carol, "m1", "no-such-feed"), "permission-denied");
    // Refused for its form, with another code than a well-formed feed that doesn't exist, so the
    // id is judged before any admission is looked up.
    EXPECT_EQ(renew(carol, "m1", "../x"), "invalid-argument");
    // A feed counts in the room it was given for, even when the right member presents it.
    EXPECT_EQ(renew(carol, "other-room", feed), "permission-denied");

    // The lock keeps newcomers out, not those already in the room.
    change("meetings/m1", {{"cohostIds", Array{}}});
    EXPECT_EQ(renew(carol, "m1", feed), "");
    EXPECT_EQ(call(bob, "getCallToken", {{"roomName", "m1"}}).second, "permission-denied");
}

// Removed, blocked however the block was written: out of the room on the server, and the
// admission gone so that no renewal brings it back.
TEST_F(RoomWardenTest, ARemovalOrABlockPutsTheMemberOutOfTheRoom) {
    struct Case {
        const char* name;
        std::function<void()> act;
        // A plain removal leaves the member free to ask for a new admission, but the old feed
        // can't be renewed in any of the cases.
        bool mayJoinAgain;
    };
    const QList<Case> cases{
        {"remove from meeting",
         [&] {
             EXPECT_EQ(
                 call(alice, "removeParticipant", {{"meetingId", "m1"}, {"targetIdentity", bobUid}})
                     .second,
                 "");
         },
         true},
        {"remove and block",
         [&] {
             EXPECT_EQ(call(alice, "removeParticipant",
                            {{"meetingId", "m1"}, {"targetIdentity", bobUid}, {"block", true}})
                           .second,
                       "");
         },
         false},
        {"a block written to the meeting",
         [&] {
             // No function is called here, so the warden has to learn of the block from the
             // meeting document itself.
             change("meetings/m1", {{"blockedIds", Array{bobUid}}});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seedMeeting("m1");
        // The requests are cleared but the entries are not, so the token numbers go on from case
        // to case and must be worked out from the number of entries.
        rooms->asked.clear();
        join(alice, "m1");
        const QString feed = join(bob, "m1");
        const QString second = joinFromDesktop(bob, bobUid, "m1", "desk-2");
        // In the first case alice gets number 1, bob 2 and his second desktop 3. Bob's tokens
        // therefore end in the size less one and the size.
        const QStringList tokens{
            "server-" + feed + "-" + QString::number(rooms->entries.size() - 1),
            "server-" + second + "-" + QString::number(rooms->entries.size())};
        c.act();
        ASSERT_TRUE(waitUntil([&] { return rooms->last("remove") != nullptr; }, 5000));
        const FakeRooms::Asked* removed = rooms->last("remove");
        EXPECT_EQ(removed->room, "m1");
        // The order in which a member's feeds are named is not part of the promise, so both sides
        // are sorted before comparing.
        QStringList feeds = removed->feeds;
        feeds.sort();
        QStringList want{feed, second};
        want.sort();
        EXPECT_EQ(feeds, want);
        QStringList sent = removed->tokens;
        sent.sort();
        QStringList wantTokens = tokens;
        wantTokens.sort();
        EXPECT_EQ(sent, wantTokens);
        EXPECT_TRUE(admissionsOf("m1", bobUid).isEmpty());
        // The others in the room keep their admissions.
        EXPECT_EQ(admissionsOf("m1", aliceUid).size(), 1);
        EXPECT_EQ(renew(bob, "m1", feed), "permission-denied");
        EXPECT_EQ(call(bob, "getCallToken", {{"roomName", "m1"}}).second,
                  c.mayJoinAgain ? "" : "permission-denied");
        // The host stays.
        EXPECT_FALSE(rooms->whats().contains("close"));
        auto s = alice.scope();
        // Ends the meeting by replacing its document, and lets the warden work that off before the
        // next case seeds the same name again.
        await(alice.admin().doc("meetings/m1").set({{"hostId", aliceUid}, {"status", "ended"}}));
        settle();
    }
}

// An admission decided before a block and recorded after it would outlive the block: the
// record is refused, the token withdrawn, and the decision taken again.
TEST_F(RoomWardenTest, AnAdmissionThatRacesABlockIsWithdrawn) {
    seedMeeting("m1");
    // Writes the block while bob's admission is being answered: it was decided without the block
    // and would be stored after it.
    rooms->duringAdmit = [this](const local::RoomEntry& e) {
        if (e.uid != bobUid) return;
        auto s = alice.scope();
        await(alice.admin().doc("meetings/m1").update({{"blockedIds", Array{bobUid}}}));
    };
    EXPECT_EQ(call(bob, "getCallToken", {{"roomName", "m1"}}).second, "permission-denied");
    ASSERT_TRUE(rooms->last("remove"));
    EXPECT_EQ(rooms->last("remove")->tokens,
              QStringList{"server-" + rooms->entries.last().feed + "-1"});
    EXPECT_TRUE(admissionsOf("m1", bobUid).isEmpty());
}

// A meeting that changes during every admission: each token the server gave is withdrawn again,
// no admission is kept, and the caller is told to try again after the one number of attempts.
TEST_F(RoomWardenTest, AnAdmissionUndoneAtEveryAttemptGivesUpAfterTheStepAttempts) {
    seedMeeting("m1");
    int changes = 0;
    rooms->duringAdmit = [&](const local::RoomEntry&) {
        // A new title has no bearing on who may enter, yet it is enough to undo the attempt: an
        // admission is kept only if the meeting is still as it was when decided. Writing a
        // different title each time makes every attempt fail.
        change("meetings/m1", {{"title", QString("Ward round %1").arg(++changes)}});
    };
    EXPECT_EQ(call(bob, "getCallToken", {{"roomName", "m1"}}).second, "aborted");
    // The hook refers to a local counter, so it is taken off before that goes out of scope.
    rooms->duringAdmit = nullptr;
    ASSERT_EQ(rooms->entries.size(), local::kStepAttempts);
    QStringList given;
    QStringList withdrawn;
    for (qsizetype i = 0; i < rooms->entries.size(); ++i)
        given.append(QStringLiteral("server-%1-%2").arg(rooms->entries[i].feed).arg(i + 1));
    for (const FakeRooms::Asked& a : rooms->asked) {
        EXPECT_EQ(a.what, "remove");
        EXPECT_TRUE(a.feeds.isEmpty());
        withdrawn.append(a.tokens);
    }
    // Compared in order and in number: the first token given is the first withdrawn, and the last
    // attempt's is withdrawn too, although no further attempt follows.
    EXPECT_EQ(withdrawn, given);
    EXPECT_TRUE(admissionsOf("m1", bobUid).isEmpty());
    // The participant row is not left behind either; with one, bob would seem to have joined.
    EXPECT_FALSE(exists("meetings/m1/participants/" + bobUid));
}

// A renewal is judged as a join is: once a call comes to hold the meeting's name, or the
// meeting names another room, the name admits nobody; nor is an admission kept during which
// the other kind of document appeared.
TEST_F(RoomWardenTest, NoJoinOrRenewalLetsOneKindOfRoomStandInForTheOther) {
    // The call is live and has carol in it, so she would be let in by the call alone or by the
    // meeting alone. What refuses her is that both carry one name.
    const auto twinCall = [this](const QString& room) {
        seed("calls/" + room,
             {{"callerId", carolUid}, {"memberIds", Array{carolUid, bobUid}}, {"status", "live"}});
    };
    struct Case {
        const char* what;
        std::function<void(const QString& room)> change;
    };
    const QList<Case> cases{
        {"a call under the meeting's name", twinCall},
        {"the meeting naming another room",
         [this](const QString& room) {
             change("meetings/" + room, {{"livekitRoom", "elsewhere"}});
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh name for each case, m-twin-0 and m-twin-1, so the documents left by the first
        // don't decide the second.
        const QString room = QString("m-twin-%1").arg(n++);
        seedMeeting(room);
        const QString feed = join(carol, room);
        // The renewal has to work before the change, or the refusal after it would prove nothing.
        ASSERT_EQ(renew(carol, room, feed), "");
        c.change(room);
        EXPECT_EQ(renew(carol, room, feed), "permission-denied");
        EXPECT_EQ(call(carol, "getCallToken", {{"roomName", room}}).second, "permission-denied");
    }

    seedMeeting("m-race");
    bool raced = false;
    rooms->duringAdmit = [&](const local::RoomEntry& e) {
        // Swaps in true and gives back the old value, so the call is written during the first
        // admission of this room and not again on a later attempt.
        if (e.room != "m-race" || std::exchange(raced, true)) return;
        twinCall(e.room);
    };
    EXPECT_EQ(call(carol, "getCallToken", {{"roomName", "m-race"}}).second, "permission-denied");
    ASSERT_TRUE(rooms->last("remove"));
    // Names the latest token given, using the running number of all entries, because the rooms
    // above were admitted by the same fake.
    EXPECT_EQ(rooms->last("remove")->tokens, QStringList{QStringLiteral("server-%1-%2")
                                                             .arg(rooms->entries.last().feed)
                                                             .arg(rooms->entries.size())});
    EXPECT_TRUE(admissionsOf("m-race", carolUid).isEmpty());
    rooms->duringAdmit = nullptr;
}

// Each renewal marks its holder as still in the meeting's room: a member who stays longer than
// one token's life keeps the meeting running, and once nobody renews, it ends after the grace
// time and nothing renews the admission any more.
TEST_F(RoomWardenTest, AMemberWhoKeepsRenewingKeepsTheMeetingRunning) {
    using local::EmptyMeetingCloser;
    seedMeeting("m-stay");
    testing_support::pump();
    const QString feed = join(carol, "m-stay");
    // Half a token's life, so each renewal comes while the admission is still valid.
    const base::Millis step =
        std::chrono::duration_cast<base::Millis>(local::kRoomTokenLifetime) / 2;
    // Goes on for twice the time a presence counts for, so the join itself has long stopped
    // counting and the renewals alone keep the meeting live.
    for (base::Millis stayed{0}; stayed < 2 * EmptyMeetingCloser::presenceWindow();
         stayed += step) {
        alice.advance(step);
        ASSERT_EQ(renew(carol, "m-stay", feed), "");
        testing_support::pump();
    }
    EXPECT_EQ(stored("meetings/m-stay").value("status").toString(), "live");

    // One jump past both waits, with a second to spare: first the last renewal stops counting as
    // presence, then the grace time runs out.
    alice.advance(EmptyMeetingCloser::presenceWindow() + EmptyMeetingCloser::kGrace +
                  base::Millis(1000));
    settle();
    EXPECT_EQ(stored("meetings/m-stay").value("status").toString(), "ended");
    EXPECT_EQ(renew(carol, "m-stay", feed), "permission-denied");
    EXPECT_TRUE(admissionsOf("m-stay", carolUid).isEmpty());
}

TEST_F(RoomWardenTest, WhateverEndsAMeetingOrACallClosesItsRoom) {
    struct Case {
        const char* name;
        // Tells which kind of document stands behind the room. Both use the name r1.
        bool meeting;
        std::function<void()> end;
    };
    const QList<Case> cases{
        {"end for all", true,
         [&] {
             EXPECT_EQ(call(alice, "endMeetingForAll", {{"meetingId", "r1"}}).second, "");
         }},
        {"the host's hang-up writes ended", true,
         [&] {
             change("meetings/r1", {{"status", "ended"}});
         }},
        {"cancelled", true,
         [&] {
             change("meetings/r1", {{"status", "cancelled"}});
         }},
        {"the meeting deleted", true,
         [&] {
             auto s = alice.scope();
             await(alice.admin().doc("meetings/r1").remove());
         }},
        {"the call ended", false,
         [&] {
             change("calls/r1", {{"status", "ended"}});
         }},
        {"a block between the two of a call", false,
         [&] {
             // Written under the user who blocks, not in the call. In a call between two this ends
             // the room, while the group call tested further down goes on.
             seed("users/" + bobUid + "/blocked/" + aliceUid, {{"blockedAt", 1}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rooms->asked.clear();
        if (c.meeting) {
            seedMeeting("r1");
        } else {
            seed("calls/r1", {{"callerId", aliceUid},
                              {"calleeId", bobUid},
                              {"memberIds", Array{aliceUid, bobUid}},
                              {"status", "live"},
                              {"participants", Fields{{aliceUid, "joined"}, {bobUid, "joined"}}}});
        }
        join(alice, "r1");
        join(bob, "r1");
        settle();
        // Shows that the watch had begun, so that its absence after the end means it was taken
        // away.
        EXPECT_TRUE(rooms->watched.contains("r1"));
        c.end();
        ASSERT_TRUE(waitUntil([&] { return rooms->whats().contains("close"); }, 5000));
        settle();
        EXPECT_TRUE(admissionsOf("r1", aliceUid).isEmpty());
        EXPECT_TRUE(admissionsOf("r1", bobUid).isEmpty());
        EXPECT_FALSE(stored("callRooms/r1").value("open").toBool());
        EXPECT_FALSE(rooms->watched.contains("r1"));
        // All three documents are removed whichever case wrote them. The next case may use r1 for
        // the other kind, and a meeting and a call of the same name would admit nobody.
        auto s = alice.scope();
        await(alice.admin().doc("meetings/r1").remove());
        await(alice.admin().doc("calls/r1").remove());
        await(alice.admin().doc("users/" + bobUid + "/blocked/" + aliceUid).remove());
        settle();
    }
}

// In a group call a block keeps only the blocked one out: the call goes on for the rest.
TEST_F(RoomWardenTest, ABlockInAGroupCallPutsOutOnlyTheOneBlocked) {
    // Has invitees and no single callee, which makes it a group call.
    seed("calls/g1", {{"callerId", aliceUid},
                      {"memberIds", Array{aliceUid, bobUid, carolUid}},
                      {"inviteeIds", Array{bobUid, carolUid}},
                      {"status", "live"}});
    join(alice, "g1");
    join(bob, "g1");
    const QString carolFeed = join(carol, "g1");
    settle();
    // Alice does the blocking, and it is carol who is put out. The exact feed is checked, so
    // alice's and bob's stay connected.
    seed("users/" + aliceUid + "/blocked/" + carolUid, {{"blockedAt", 1}});
    ASSERT_TRUE(waitUntil([&] { return rooms->last("remove") != nullptr; }, 5000));
    EXPECT_EQ(rooms->last("remove")->feeds, QStringList{carolFeed});
    EXPECT_FALSE(rooms->whats().contains("close"));
    EXPECT_EQ(admissionsOf("g1", bobUid).size(), 1);
}

TEST_F(RoomWardenTest, AHostsMuteStopsTheAudioOnTheServerAndAnAskToUnmuteOnlyLiftsIt) {
    // Carol is a speaker, which counts as staff further down when everyone is muted.
    seedMeeting("m1", {{"speakerIds", Array{carolUid}}});
    join(alice, "m1");
    const QString bobFeed = join(bob, "m1");
    join(carol, "m1");
    const auto mute = [&](TestEnvironment& who, bool muted) {
        return call(who, "muteParticipant",
                    {{"meetingId", "m1"}, {"targetIdentity", bobUid}, {"muted", muted}})
            .second;
    };
    // Nobody but host and co-hosts, and nothing reaches the server then.
    EXPECT_EQ(mute(bob, true), "permission-denied");
    EXPECT_EQ(rooms->last("mute"), nullptr);

    EXPECT_EQ(mute(alice, true), "");
    ASSERT_TRUE(rooms->last("mute"));
    EXPECT_EQ(rooms->last("mute")->feeds, QStringList{bobFeed});
    EXPECT_TRUE(rooms->last("mute")->flag);
    EXPECT_EQ(mute(alice, false), "");
    // Lifting sends the same request with the flag off, so the server's hold ends while bob's
    // microphone is still his own to turn on.
    EXPECT_FALSE(rooms->last("mute")->flag);

    // Mute all spares the staff (a speaker) and the host who asks.
    rooms->asked.clear();
    EXPECT_EQ(call(alice, "muteAll", {{"meetingId", "m1"}}).second, "");
    ASSERT_TRUE(rooms->last("mute"));
    EXPECT_EQ(rooms->last("mute")->feeds, QStringList{bobFeed});
    EXPECT_TRUE(rooms->last("mute")->flag);
}

TEST_F(RoomWardenTest, ARecordingRunsOnTheServerAndEndsSavedWithTheStatusBackToNone) {
    seedMeeting("m1", {{"cohostIds", Array{carolUid}}});
    join(alice, "m1");
    join(bob, "m1");
    // Reads the stored meeting afresh at each use, since the status changes while the test waits.
    const auto status = [&] { return stored("meetings/m1").value("recordingStatus").toString(); };

    // An attendee neither starts nor stops one, and the server hears nothing of it.
    EXPECT_EQ(call(bob, "startRecording", {{"meetingId", "m1"}}).second, "permission-denied");
    EXPECT_FALSE(rooms->whats().contains("start"));

    EXPECT_EQ(call(alice, "startRecording", {{"meetingId", "m1"}}).second, "");
    // The whole list is compared, so it also shows that bob's refused attempt left no trace and
    // that one start made one request.
    EXPECT_EQ(rooms->whats(), QStringList{"start"});
    EXPECT_EQ(status(), "recording");
    EXPECT_EQ(call(bob, "stopRecording", {{"meetingId", "m1"}}).second, "permission-denied");
    // A co-host stops it; the file is saved in the background and the status reads none.
    EXPECT_EQ(call(carol, "stopRecording", {{"meetingId", "m1"}}).second, "");
    // The stop returns before the file is saved, so the status passes through saving and has to be
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return status() == "none"; }, 5000)) << status().toStdString();
    EXPECT_EQ(rooms->whats(), (QStringList{"start", "stop", "save"}));
    // The recording is named after the meeting's title, which the fake keeps in this field.
    EXPECT_EQ(rooms->last("save")->feeds, QStringList{"Ward round"});
    EXPECT_FALSE(stored("meetings/m1").contains("recordingError"));
    EXPECT_FALSE(stored("meetings/m1").contains("recordingSavingSince"));

    // A save that fails says so and still ends.
    rooms->failSave = "the disk is full";
    EXPECT_EQ(call(alice, "startRecording", {{"meetingId", "m1"}}).second, "");
    EXPECT_EQ(call(alice, "stopRecording", {{"meetingId", "m1"}}).second, "");
    ASSERT_TRUE(waitUntil([&] { return status() == "none"; }, 5000));
    // The server's own words must be found inside the stored error, whatever is put around them.
    EXPECT_TRUE(
        stored("meetings/m1").value("recordingError").toString().contains("the disk is full"));
    rooms->failSave.clear();

    // A start the server refuses reads none again, and the host hears why.
    rooms->failStart = "no room";
    // The fake throws a state error, and the caller gets it as a backend code instead.
    EXPECT_EQ(call(alice, "startRecording", {{"meetingId", "m1"}}).second, "unavailable");
    EXPECT_EQ(status(), "none");
    rooms->failStart.clear();
}

// However the meeting ends, a running recording is saved before the room closes.
TEST_F(RoomWardenTest, TheEndOfAMeetingSavesItsRecording) {
    for (bool byFunction : {true, false}) {
        SCOPED_TRACE(byFunction);
        seedMeeting("m1");
        rooms->asked.clear();
        join(alice, "m1");
        settle();
        ASSERT_EQ(call(alice, "startRecording", {{"meetingId", "m1"}}).second, "");
        if (byFunction)
            ASSERT_EQ(call(alice, "endMeetingForAll", {{"meetingId", "m1"}}).second, "");
        else
            change("meetings/m1", {{"status", "ended"}});
        // Waits for the save to end first and then settles, because the closing comes after it and
        // is not shown in the status.
        ASSERT_TRUE(waitUntil(
            [&] { return stored("meetings/m1").value("recordingStatus").toString() == "none"; },
            5000));
        settle();
        // The exact list proves that each request was made once, whichever way the meeting ended,
        // and that the room stayed open until the file was saved.
        EXPECT_EQ(rooms->whats(), (QStringList{"start", "stop", "save", "close"}));
    }
}

TEST_F(RoomWardenTest, ASaveThatNoInstanceFinishedIsGivenUp) {
    // Seeds a meeting as an instance would leave it that quit in the middle of a save: marked as
    // processing since now, with nobody working on it.
    seedMeeting("m1", {{"recordingStatus", "processing"},
                       {"recordingSavingSince", Timestamp::fromDateTime(alice.clock().now())}});
    settle();
    // Stops one second short of the limit, where the save still counts as running. The next two
    // seconds carry it one second past.
    alice.advance(local::RoomWarden::kSaveTimeout - base::Millis(1000));
    settle();
    EXPECT_EQ(stored("meetings/m1").value("recordingStatus").toString(), "processing");
    alice.advance(base::Millis(2000));
    settle();
    EXPECT_EQ(stored("meetings/m1").value("recordingStatus").toString(), "none");
    EXPECT_EQ(stored("meetings/m1").value("recordingError").toString(),
              "The recording could not be saved.");
}

TEST_F(RoomWardenTest, InAWebinarOnlyThoseWhoMayPublishAreHeard) {
    seedMeeting("w1", {{"mode", "webinar"},
                       {"speakerIds", Array{carolUid}},
                       {"memberIds", Array{aliceUid, bobUid, carolUid}}});
    join(alice, "w1");
    join(bob, "w1");
    settle();
    ASSERT_TRUE(rooms->watched.contains("w1"));
    // Fetches the policy from the fake at each question, so a policy handed over anew by the
    // watcher is the one that answers.
    const auto mayPublish = [&](const QString& uid) { return rooms->watched.value("w1")(uid); };
    EXPECT_TRUE(mayPublish(aliceUid));
    EXPECT_TRUE(mayPublish(carolUid));
    // Bob is a member and in the room, yet he is neither host nor speaker, so being admitted to a
    // webinar does not let him be heard.
    EXPECT_FALSE(mayPublish(bobUid));
    // A promotion is asked again of every feed.
    rooms->rechecks.clear();
    ASSERT_EQ(
        call(alice, "promoteParticipant", {{"meetingId", "w1"}, {"targetIdentity", bobUid}}).second,
        "");
    ASSERT_TRUE(waitUntil([&] { return !rooms->rechecks.isEmpty(); }, 5000));
    EXPECT_TRUE(mayPublish(bobUid));
    // Bob loses his place as speaker in the same write that ends the webinar. He may still
    // publish, because outside a webinar that list does not restrict anyone.
    change("meetings/w1", {{"mode", "interactive"}, {"speakerIds", Array{}}});
    settle();
    EXPECT_TRUE(mayPublish(bobUid));
}

// A host's mute holds on the server, for every feed of the member as it appears, until the
// host asks to unmute; a mute after the ask holds again, and "Mute all" the same.
TEST_F(RoomWardenTest, AHostsMuteHoldsOnTheServerUntilTheHostAsksToUnmute) {
    seedMeeting("m1");
    for (TestEnvironment* e : {&alice, &bob, &carol}) join(*e, "m1");
    settle();
    ASSERT_TRUE(rooms->mutedBy.contains("m1"));
    const auto held = [&](const QString& uid) { return rooms->mutedBy.value("m1")(uid); };
    const auto mute = [&](const QString& uid, bool muted) {
        // Sets each request a second apart, so a mute and the ask that follows it carry different
        // times and the later one can win.
        alice.advance(base::Millis(1000));
        rooms->rechecks.clear();
        EXPECT_EQ(call(alice, "muteParticipant",
                       {{"meetingId", "m1"}, {"targetIdentity", uid}, {"muted", muted}})
                      .second,
                  "");
        settle();
        // The policy is merely an answer waiting to be asked for. The room has to be looked at
        // again for a change to reach feeds already running.
        EXPECT_TRUE(rooms->rechecks.contains("m1"));
    };
    EXPECT_FALSE(held(bobUid));
    mute(bobUid, true);
    EXPECT_TRUE(held(bobUid));
    EXPECT_FALSE(held(carolUid));
    mute(bobUid, false);  // asked to unmute
    EXPECT_FALSE(held(bobUid));
    mute(bobUid, true);
    EXPECT_TRUE(held(bobUid));

    alice.advance(base::Millis(1000));
    ASSERT_EQ(call(alice, "muteAll", {{"meetingId", "m1"}}).second, "");
    settle();
    EXPECT_TRUE(held(bobUid));
    EXPECT_TRUE(held(carolUid));
    EXPECT_FALSE(held(aliceUid));  // the host who muted everyone
}

TEST_F(RoomWardenTest, ExpiredAdmissionsGoAndARoomNobodyHoldsClosesInTheRecords) {
    // Alice is admitted at minute 0 and bob at minute 4. The first sweep at minute 7 finds her
    // admission seven minutes old and his three; by the second, at minute 12, his is eight minutes
    // old.
    seedMeeting("m1");
    join(alice, "m1");
    alice.advance(base::Millis(4 * 60'000));
    const QString late = join(bob, "m1");
    alice.advance(base::Millis(3 * 60'000));
    // Called directly, so the result does not depend on when the warden would sweep by itself.
    warden->sweepAdmissions();
    EXPECT_TRUE(admissionsOf("m1", aliceUid).isEmpty());
    EXPECT_EQ(admissionsOf("m1", bobUid), QStringList{late});
    // One valid admission is enough to keep the room open in the records.
    EXPECT_TRUE(stored("callRooms/m1").value("open").toBool());
    alice.advance(base::Millis(5 * 60'000));
    warden->sweepAdmissions();
    EXPECT_TRUE(admissionsOf("m1", bobUid).isEmpty());
    EXPECT_FALSE(stored("callRooms/m1").value("open").toBool());
}

namespace {

// Runs the companion on a backend folder and gives back all it printed, output first and errors
// after it, whatever order they were written in. The exit code comes back through the pointer.
QString companion(const QString& folder, const QStringList& args, int* exitCode) {
    QProcess tool;
    tool.start(QString::fromUtf8(ZELQO_LOCAL_TOOL), QStringList{"--backend", folder} + args);
    EXPECT_TRUE(tool.waitForFinished(60000));
    *exitCode = tool.exitCode();
    return QString::fromLocal8Bit(tool.readAllStandardOutput() + tool.readAllStandardError());
}

// Reads the URL-safe alphabet. Text that doesn't decode to a JSON object gives an empty one, so a
// malformed token fails on its missing values instead of stopping the test.
QJsonObject base64Json(const QString& text) {
    return QJsonDocument::fromJson(
               QByteArray::fromBase64(text.toLatin1(), QByteArray::Base64UrlEncoding))
        .object();
}

}  // namespace

// A room peer gets its token from the companion, as the program gets one from the backend:
// only for a member let into that room.
TEST(CompanionRoomToken, MintsATokenForAMemberOfTheRoomOnly) {
    TestEnvironment t;
    TestEnvironment other{t};
    const QString folder = t.backendFolder() + "/backend";
    const QString uid = [&] {
        auto s = t.scope();
        return t.signIn("+919877777777");
    }();
    {
        // A second person known to the backend but not put on the meeting's list, for the refusal
        // at the end.
        auto s = other.scope();
        other.signIn("+919877777778");
    }
    {
        auto s = t.scope();
        await(t.admin()
                  .doc("meetings/m1")
                  .set({{"hostId", uid}, {"memberIds", Array{uid}}, {"status", "live"}}));
    }
    // The same member is named once by number with the room, and once by id with no room at all.
    // The second must find m1 by itself.
    for (const QStringList& args :
         {QStringList{"room-token", "+919877777777", "m1"}, QStringList{"room-token", uid}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        int rc = -1;
        const QString out = companion(folder, args, &rc);
        ASSERT_EQ(rc, 0) << out.toStdString();
        EXPECT_TRUE(out.contains("room: m1")) << out.toStdString();
        QString token;
        for (const QString& line : out.split('\n')) {
            // The prefix "token: " is seven characters long, so the token starts at position 7.
            if (line.startsWith("token: ")) token = line.mid(7).trimmed();
        }
        // The token is itself encoded JSON. Its "p" value has parts divided by dots, and the first
        // part decodes to the claims, which must name this member, this room and the role of host.
        const QString passport = base64Json(token).value("p").toString();
        const QJsonObject claims = base64Json(passport.section('.', 0, 0));
        EXPECT_EQ(claims.value("u").toString(), uid);
        EXPECT_EQ(claims.value("r").toString(), "m1");
        EXPECT_EQ(claims.value("o").toString(), "host");
        EXPECT_TRUE(out.contains("zelqo-room-peer --url ws://127.0.0.1:"));
        EXPECT_TRUE(out.contains("--token " + token));
        EXPECT_FALSE(out.contains("--identity-key"));
    }
    int rc = -1;
    const QString refused = companion(folder, {"room-token", "+919877777778", "m1"}, &rc);
    // The caller is known to the backend, so the refusal comes from the meeting and shows both in
    // the exit code and in the text.
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(refused.contains("permission-denied")) << refused.toStdString();
}

// Each function that acts on a room decides first: whoever may not act on the meeting is refused
// the same with the room hook installed as without it, and the media server hears nothing.
TEST_F(RoomWardenTest, EveryRoomFunctionRefusesAlikeWithOrWithoutTheRoomHook) {
    seedMeeting("m1", {{"memberIds", Array{aliceUid, bobUid, carolUid}}});
    join(carol, "m1");
    // The outsider is verified but not in the meeting, while the newcomer has a name and no
    // verification. Each of them lacks something different, and both must get the same code.
    seed("users/outsider", {{"verified", true}});
    seed("users/newcomer", {{"displayName", "Dr New"}});
    // Carol's own join is wiped from the record, so anything found there after the loop was caused
    // by a call that should have been refused.
    rooms->entries.clear();
    rooms->asked.clear();
    const auto who = [](const QString& uid, bool anonymous = false) {
        local::Identity id;
        id.uid = uid;
        id.anonymous = anonymous;
        return id;
    };
    const struct {
        const char* name;
        local::Identity caller;
    } callers[] = {
        {"an outsider", who("outsider")},
        {"a non-host", who(bobUid)},
        {"an anonymous identity", who("anon-1", true)},
        {"an unverified identity", who("newcomer")},
    };
    const Fields onCarol{{"meetingId", "m1"}, {"targetIdentity", carolUid}};
    Fields muteCarol = onCarol;
    muteCarol.insert("muted", true);
    const struct {
        const char* function;
        Fields args;
        // Bob is used as the non-host, and a plain member may fetch a token, so that one pairing
        // is left out below.
        bool membersMay;  // a member who is not the host may do it
    } functions[] = {
        {"getCallToken", {{"roomName", "m1"}}, true},
        {"removeParticipant", onCarol, false},
        {"muteParticipant", muteCarol, false},
        {"muteAll", {{"meetingId", "m1"}}, false},
        {"endMeetingForAll", {{"meetingId", "m1"}}, false},
        {"startRecording", {{"meetingId", "m1"}}, false},
        {"stopRecording", {{"meetingId", "m1"}}, false},
    };
    local::LocalFunctions& registry = alice.backend().localFunctions();
    // Gives the error code, or an empty text on success. The identity is handed over directly, so
    // one registry can be asked on behalf of callers who never signed in.
    const auto codeOf = [&](const local::Identity& caller, const char* function,
                            const Fields& args) {
        auto s = alice.scope();
        try {
            (void)await(registry.callAs(caller, function, args));
            return QString();
        } catch (const BackendError& e) {
            return e.code();
        }
    };
    for (const auto& f : functions) {
        for (const auto& c : callers) {
            if (f.membersMay && c.caller.uid == bobUid) continue;
            SCOPED_TRACE(QString("%1 by %2").arg(f.function, c.name).toStdString());
            const QString hooked = codeOf(c.caller, f.function, f.args);
            // Takes the hook off for the second question and puts it back right after. Without the
            // reinstall each later case would compare the unhooked answer with itself.
            registry.setRoomHook({});
            const QString alone = codeOf(c.caller, f.function, f.args);
            warden->installOn(registry);
            EXPECT_EQ(hooked, "permission-denied");
            EXPECT_EQ(alone, hooked);
        }
    }
    // Checks the effects as well as the codes: no request went out, no field of the meeting moved
    // and carol still holds her admission.
    EXPECT_TRUE(rooms->entries.isEmpty());
    EXPECT_TRUE(rooms->whats().isEmpty()) << rooms->whats().join(' ').toStdString();
    EXPECT_EQ(stored("meetings/m1").value("recordingStatus").toString(), "none");
    EXPECT_EQ(stored("meetings/m1").value("status").toString(), "live");
    EXPECT_EQ(admissionsOf("m1", carolUid).size(), 1);

    // The host without a room hook: the decision alone, as where no media server runs.
    registry.setRoomHook({});
    EXPECT_EQ(codeOf(who(aliceUid), "startRecording", {{"meetingId", "m1"}}), "");
    EXPECT_EQ(stored("meetings/m1").value("recordingStatus").toString(), "recording");
    // Deciding is not enough for a token, since somebody has to issue it. The host is allowed in
    // and still gets "unavailable", not a refusal.
    EXPECT_EQ(codeOf(who(aliceUid), "getCallToken", {{"roomName", "m1"}}), "unavailable");
    EXPECT_EQ(codeOf(who(aliceUid), "removeParticipant", onCarol), "");
    warden->installOn(registry);
    EXPECT_TRUE(rooms->whats().isEmpty()) << rooms->whats().join(' ').toStdString();
}

// A program instance's warden acts on the rooms but watches none: the watch is informed only by
// the warden beside the server, which hears of every change of a room's admissions.
TEST_F(RoomWardenTest, OnlyTheWardenBesideTheServerInformsTheWatch) {
    {
        // Stopped inside alice's scope, as it was started. Bob and carol may still join, since the
        // other warden answers the functions.
        auto s = alice.scope();
        watcher->stop();
    }
    seedMeeting("m1");
    join(alice, "m1");
    settle();
    EXPECT_TRUE(rooms->watched.isEmpty());
    ASSERT_EQ(call(alice, "muteAll", {{"meetingId", "m1"}}).second, "");
    // The mute was accepted and acted on by the first warden, yet nobody asked the watch to look
    // again.
    EXPECT_TRUE(rooms->rechecks.isEmpty());

    {
        auto s = alice.scope();
        watcher->start();
    }
    settle();
    // The room was opened while the watcher was stopped, so on starting it must pick up rooms that
    // are already open and not just those opened later.
    EXPECT_TRUE(rooms->watched.contains("m1"));
    rooms->rechecks.clear();
    const QString feed = join(bob, "m1");
    settle();
    EXPECT_TRUE(rooms->rechecks.contains("m1"));
    // Cleared again, so the next recheck can be put down to the renewal and not to bob's join.
    rooms->rechecks.clear();
    ASSERT_EQ(renew(bob, "m1", feed), "");
    settle();
    EXPECT_TRUE(rooms->rechecks.contains("m1"));
}
