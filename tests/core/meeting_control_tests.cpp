/*
 * Checks the controls a host or co-host has over a running meeting, first by calling the backend
 * functions directly under a chosen identity, then through MeetingControlService as signed-in
 * clients. The fixture creates a meeting through MeetingsRepo, adds participant rows with admin
 * access and reads documents back the same way, so the checks see stored state and not what a
 * client is allowed to read. Within a test the calls share one meeting and one clock, so later
 * expectations depend on earlier calls and on the minutes advanced between them.
 */
#include <gtest/gtest.h>

#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "backend/local/meeting_functions.h"
#include "core/calls_meetings_support.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/meetings_repo.h"
#include "core/meetings/meeting_control_service.h"
#include "testing/test_environment.h"

using backend::Fields;
using backend::local::Identity;
using namespace calls_testing;

namespace {

namespace fn = backend::local;

// Alice hosts a meeting with Bob and Carol in its room; Dave is a colleague outside it. The
// functions are called as the stand-in's host of callables calls them.
class MeetingControlTest : public ::testing::Test {
public:
    // Alice alone is signed in. The other three are bare strings, which is enough because the
    // functions take the caller as an Identity argument.
    void SetUp() override {
        aliceUid = alice.signIn(QStringLiteral("+15550000001"));
        bobUid = QStringLiteral("bob");
        carolUid = QStringLiteral("carol");
        daveUid = QStringLiteral("dave");
    }

    // Returns the id of a new meeting hosted by Alice. The rows start with raised hands so that
    // lowering one is a visible change, and they carry no role or muted field.
    QString meeting(std::optional<QString> passcode = std::nullopt) {
        // The scope decides whose account MeetingsRepo::instance() acts for, so it has to stay
        // alive until the awaits below are done.
        auto s = alice.scope();
        const FsMeeting m = await(MeetingsRepo::instance().create(
            {.inviteeIds = {bobUid, carolUid}, .passcode = passcode}));
        for (const QString& uid : {aliceUid, bobUid, carolUid}) {
            calls_testing::adminSet(alice.backend(), row(m.id, uid),
                                    {{"displayName", uid},
                                     {"handRaised", true},
                                     {"joinedAt", backend::Value::serverTimestamp()}});
        }
        return m.id;
    }
    static QString row(const QString& id, const QString& uid) {
        return QStringLiteral("meetings/%1/participants/%2").arg(id, uid);
    }
    // An absent document comes back as nullopt, which lets a test tell a removed row from a row
    // that merely lacks a field.
    std::optional<Fields> stored(const QString& path) {
        auto s = alice.scope();
        const backend::DocumentSnapshot snap =
            await(alice.backend().adminFirestore().doc(path).get());
        return snap.exists() ? std::optional<Fields>(snap.data()) : std::nullopt;
    }
    // value() throws when the document is absent, so a wrong id fails the test instead of
    // comparing against empty fields.
    Fields meetingDoc(const QString& id) {
        return stored(QStringLiteral("meetings/") + id).value();
    }
    // Writes with admin access, which lets a test put a meeting into a state without going through
    // the function that normally leads there. Fields not named in f keep their values.
    void adminUpdate(const QString& path, const Fields& f) {
        auto s = alice.scope();
        await(alice.backend().adminFirestore().doc(path).update(f));
    }
    // Time passes while the three of meeting() stay in its room, renewing their admission
    // minute by minute as their programs do, so the meeting is not ended as one left empty.
    void advanceInRoom(const QString& id, std::chrono::minutes d) {
        // The clock moves before the rows are stamped, so joinedAt equals the new time after each
        // round; 13min gives 13 rounds. The three rows must still exist, since a Firestore update
        // fails on a missing document. Don't use this after removing one of the three or ending
        // the meeting.
        for (std::chrono::minutes m{0}; m < d; m += std::chrono::minutes(1)) {
            alice.advance(std::chrono::minutes(1));
            for (const QString& uid : {aliceUid, bobUid, carolUid})
                adminUpdate(row(id, uid), {{"joinedAt", backend::Value::serverTimestamp()}});
        }
    }

    // Runs a function as `uid`; the code it failed with, or "ok".
    QString as(const QString& uid, const fn::MeetingFunction& f, const Fields& args,
               Fields* result = nullptr) {
        // An empty uid stands for a signed-out caller, which the functions answer with
        // "unauthenticated".
        auto s = alice.scope();
        return codeOf([&] {
            // The result is copied out after the call returns, so a failing call leaves the
            // caller's Fields as they were.
            const Fields r = f(alice.backend().engine(), Identity{uid}, args);
            if (result) *result = r;
        });
    }
    // Gives the text of the failure, or an empty string if the call succeeded. It runs the
    // function for real, so asking for the message of a wrong passcode is one more wrong attempt.
    // Exceptions other than BackendError pass through and fail the test.
    QString messageOf(const QString& uid, const fn::MeetingFunction& f, const Fields& args) {
        auto s = alice.scope();
        try {
            f(alice.backend().engine(), Identity{uid}, args);
        } catch (const backend::BackendError& e) {
            return e.text();
        }
        return {};
    }

    TestEnvironment alice;
    // These members are public because the table's lambdas reach them through a MeetingControlTest
    // reference; a TEST_F body is a subclass, and protected access through a base reference would
    // not compile.
    QString aliceUid, bobUid, carolUid, daveUid;
};

// One row of the table below: which function to call, how to build its arguments once the meeting
// id is known, and how to tell from the stored documents that it took effect.
struct ControlCase {
    const char* name;
    fn::MeetingFunction function;
    std::function<Fields(const QString& meetingId, const QString& target)> args;
    // May be left empty. The loop tests it first, as calling an empty std::function throws.
    std::function<void(MeetingControlTest&, const QString& meetingId)> prepare;
    std::function<bool(MeetingControlTest&, const QString& meetingId)> done;
};

// Runs every control in the table through the same sequence: refused to a member and to an
// outsider with nothing changed, refused to a signed-out caller, then granted to the host with its
// effect stored.
TEST_F(MeetingControlTest, EachControlIsTheHostsAndRefusedToAPlainMember) {
    // Builds a check that one field of the meeting has the given value. The key is captured as a
    // pointer, which outlives this call because the callers pass string literals.
    const auto meetingIs = [](const char* key, backend::Value v) {
        return [key, v](MeetingControlTest& t, const QString& id) {
            return t.meetingDoc(id).value(key) == v;
        };
    };
    // The result is an optional. Checks that use -> on it need Carol's row to exist, while the
    // removal case passes exactly when it does not.
    const auto carolRow = [](MeetingControlTest& t, const QString& id) {
        return t.stored(row(id, t.carolUid));
    };
    const std::vector<ControlCase> cases{
        {"endMeetingForAll",
         fn::endMeetingForAll,
         [](auto id, auto) {
             return Fields{{"meetingId", id}};
         },
         {},
         meetingIs("status", "ended")},
        {"lowerHandOf",
         fn::setHandRaised,
         [](auto id, auto t) {
             // A targetIdentity together with raised=false lowers somebody else's hand. Leaving
             // the target out acts on the caller's own hand, as a later test does.
             return Fields{{"meetingId", id}, {"raised", false}, {"targetIdentity", t}};
         },
         {},
         [&](auto& t, auto id) {
             return carolRow(t, id)->value("handRaised") == backend::Value(false);
         }},
        {"removeParticipant",
         fn::removeParticipant,
         [](auto id, auto t) {
             return Fields{{"meetingId", id}, {"targetIdentity", t}, {"block", false}};
         },
         {},
         [&](auto& t, auto id) { return !carolRow(t, id); }},
        {"promoteParticipant",
         fn::promoteParticipant,
         [](auto id, auto t) {
             return Fields{{"meetingId", id}, {"targetIdentity", t}, {"role", "speaker"}};
         },
         {},
         [&](auto& t, auto id) {
             // A promotion is recorded twice, in the meeting's speakerIds and as the role in the
             // participant's row, and both have to agree.
             return t.meetingDoc(id).value("speakerIds") ==
                        backend::Value(QStringList{t.carolUid}) &&
                    carolRow(t, id)->value("role") == backend::Value("speaker");
         }},
        {"demoteParticipant", fn::demoteParticipant,
         [](auto id, auto t) {
             return Fields{{"meetingId", id}, {"targetIdentity", t}};
         },
         [](auto& t, auto id) {
             // Makes Carol a speaker first, so that the empty list expected afterwards is a change
             // brought about by the demotion.
             t.adminUpdate(QStringLiteral("meetings/") + id,
                           {{"speakerIds", QStringList{t.carolUid}}});
         },
         meetingIs("speakerIds", QStringList{})},
        {"muteParticipant",
         fn::muteParticipant,
         [](auto id, auto t) {
             return Fields{{"meetingId", id}, {"targetIdentity", t}, {"muted", true}};
         },
         {},
         [&](auto& t, auto id) { return carolRow(t, id)->value("muted") == backend::Value(true); }},
        {"muteAll",
         fn::muteAll,
         [](auto id, auto) {
             return Fields{{"meetingId", id}, {"exceptStaff", true}};
         },
         {},
         [&](auto& t, auto id) {
             // The host's row is checked for a missing field, not for false: sparing staff means
             // leaving their rows untouched, so even a written muted=false would fail here.
             return carolRow(t, id)->value("muted") == backend::Value(true) &&
                    !t.stored(row(id, t.aliceUid))->contains("muted");  // staff are spared
         }},
        {"lockMeeting",
         fn::lockMeeting,
         [](auto id, auto) {
             return Fields{{"meetingId", id}, {"locked", true}};
         },
         {},
         meetingIs("locked", true)},
        {"startRecording",
         fn::startRecording,
         [](auto id, auto) {
             return Fields{{"meetingId", id}};
         },
         {},
         meetingIs("recordingStatus", "recording")},
        {"stopRecording", fn::stopRecording,
         [](auto id, auto) {
             return Fields{{"meetingId", id}};
         },
         [](auto& t, auto id) {
             // Stopping is refused unless a recording is running, so the status is set directly
             // instead of calling startRecording first.
             t.adminUpdate(QStringLiteral("meetings/") + id, {{"recordingStatus", "recording"}});
         },
         meetingIs("recordingStatus", "processing")},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new meeting for each case keeps effects such as ending or locking from deciding the
        // outcome of the next one.
        const QString id = meeting();
        if (c.prepare) c.prepare(*this, id);
        const Fields args = c.args(id, carolUid);
        // Both snapshots are taken after prepare, so its changes are not mistaken for the work of
        // a refused call.
        const Fields meetingBefore = meetingDoc(id);
        const std::optional<Fields> rowBefore = stored(row(id, carolUid));
        // Bob is in the meeting without a staff role and Dave is not in it; both get the same
        // code.
        EXPECT_EQ(as(bobUid, c.function, args), "permission-denied");
        EXPECT_EQ(as(daveUid, c.function, args), "permission-denied");
        // Whole documents are compared, so a refused call that wrote any field before failing
        // would show up, not just one that changed the controlled field.
        EXPECT_EQ(meetingDoc(id), meetingBefore);
        EXPECT_EQ(stored(row(id, carolUid)), rowBefore);
        EXPECT_EQ(as(QString(), c.function, args), "unauthenticated");
        // The host goes last because a success changes the documents that the comparisons above
        // rely on.
        EXPECT_EQ(as(aliceUid, c.function, args), "ok");
        EXPECT_TRUE(c.done(*this, id));
    }
}

// Alice makes Bob a co-host, and Bob then tries a list of controls on one meeting. The order
// matters: what the successful rows write is still there when the list has run.
TEST_F(MeetingControlTest, CoHostsSteerTheRoomButNotTheHostOrEachOther) {
    const QString id = meeting();
    EXPECT_EQ(as(aliceUid, fn::promoteParticipant,
                 {{"meetingId", id}, {"targetIdentity", bobUid}, {"role", "cohost"}}),
              "ok");
    EXPECT_EQ(meetingDoc(id).value("cohostIds"), backend::Value(QStringList{bobUid}));
    EXPECT_EQ(stored(row(id, bobUid))->value("role"), backend::Value("cohost"));

    // The rows separate failures that are easy to mix up. An id with a slash is "invalid-argument"
    // while a well-formed unknown id is "not-found"; removing or demoting the host is
    // "failed-precondition" while muting the host is "permission-denied".
    const struct {
        const char* name;
        fn::MeetingFunction function;
        Fields args;
        const char* code;
    } cases[] = {
        {"lock", fn::lockMeeting, {{"meetingId", id}, {"locked", true}}, "ok"},
        {"speaker",
         fn::promoteParticipant,
         {{"meetingId", id}, {"targetIdentity", carolUid}},
         "ok"},  // default role
        {"make co-host",
         fn::promoteParticipant,
         {{"meetingId", id}, {"targetIdentity", carolUid}, {"role", "cohost"}},
         "permission-denied"},
        {"end for all", fn::endMeetingForAll, {{"meetingId", id}}, "permission-denied"},
        {"demote the host",
         fn::demoteParticipant,
         {{"meetingId", id}, {"targetIdentity", aliceUid}},
         "failed-precondition"},
        {"remove the host",
         fn::removeParticipant,
         {{"meetingId", id}, {"targetIdentity", aliceUid}},
         "failed-precondition"},
        {"mute the host",
         fn::muteParticipant,
         {{"meetingId", id}, {"targetIdentity", aliceUid}, {"muted", true}},
         "permission-denied"},
        {"unknown role",
         fn::promoteParticipant,
         {{"meetingId", id}, {"targetIdentity", carolUid}, {"role", "king"}},
         "invalid-argument"},
        {"not a member",
         fn::promoteParticipant,
         {{"meetingId", id}, {"targetIdentity", daveUid}},
         "not-found"},
        {"no meeting", fn::lockMeeting, {{"meetingId", "gone"}, {"locked", true}}, "not-found"},
        {"bad id", fn::lockMeeting, {{"meetingId", "a/b"}, {"locked", true}}, "invalid-argument"},
        {"no flag", fn::lockMeeting, {{"meetingId", id}}, "invalid-argument"},
        {"raise another's hand",
         fn::setHandRaised,
         {{"meetingId", id}, {"raised", true}, {"targetIdentity", carolUid}},
         "invalid-argument"},
    };
    for (const auto& c : cases) EXPECT_EQ(as(bobUid, c.function, c.args), c.code) << c.name;
    // Carol became a speaker through the row that named no role. The refused co-host request and
    // the unknown role that followed left her in the list.
    EXPECT_EQ(meetingDoc(id).value("speakerIds"), backend::Value(QStringList{carolUid}));
    // Still true from the first row: the later request without a locked flag was rejected and not
    // read as an unlock.
    EXPECT_EQ(meetingDoc(id).value("locked"), backend::Value(true));

    // Only the host changes a co-host; the host's demotion makes Bob an attendee again.
    EXPECT_EQ(as(carolUid, fn::demoteParticipant, {{"meetingId", id}, {"targetIdentity", bobUid}}),
              "permission-denied");
    EXPECT_EQ(as(aliceUid, fn::demoteParticipant, {{"meetingId", id}, {"targetIdentity", bobUid}}),
              "ok");
    // Demotion writes the role "attendee" into the row instead of removing the field.
    EXPECT_EQ(stored(row(id, bobUid))->value("role"), backend::Value("attendee"));
    // The rights end with the role: Bob could lock this same meeting a few calls earlier.
    EXPECT_EQ(as(bobUid, fn::lockMeeting, {{"meetingId", id}, {"locked", false}}),
              "permission-denied");
}

TEST_F(MeetingControlTest, HandsRecordingAndTheEndOfTheMeeting) {
    const QString id = meeting();
    // The fixture raises every hand, so Bob's is lowered first; otherwise the check after his own
    // call would pass even if the call did nothing.
    adminUpdate(row(id, bobUid), {{"handRaised", false}});
    EXPECT_EQ(as(bobUid, fn::setHandRaised, {{"meetingId", id}, {"raised", true}}), "ok");
    EXPECT_EQ(stored(row(id, bobUid))->value("handRaised"), backend::Value(true));
    EXPECT_EQ(as(daveUid, fn::setHandRaised, {{"meetingId", id}, {"raised", true}}),
              "permission-denied");

    // The recording moves one way at a time. Stop fails with nothing running, the first start
    // works, and a second start fails while the first is still running.
    EXPECT_EQ(as(aliceUid, fn::stopRecording, {{"meetingId", id}}), "failed-precondition");
    EXPECT_EQ(as(aliceUid, fn::startRecording, {{"meetingId", id}}), "ok");
    EXPECT_EQ(as(aliceUid, fn::startRecording, {{"meetingId", id}}), "failed-precondition");
    // Ending with a recording running saves it.
    EXPECT_EQ(as(aliceUid, fn::endMeetingForAll, {{"meetingId", id}}), "ok");
    const Fields ended = meetingDoc(id);
    EXPECT_EQ(ended.value("status"), backend::Value("ended"));
    EXPECT_TRUE(ended.value("endedAt").asTimestamp());
    // The status is "processing", the same one stopRecording leaves behind.
    EXPECT_EQ(ended.value("recordingStatus"), backend::Value("processing"));
    // Ending the meeting also deletes the participant rows.
    for (const QString& uid : {aliceUid, bobUid, carolUid}) EXPECT_FALSE(stored(row(id, uid)));
    EXPECT_EQ(as(aliceUid, fn::lockMeeting, {{"meetingId", id}, {"locked", true}}),
              "failed-precondition");
    // Ending is repeatable: a second call on an ended meeting succeeds, whereas other controls
    // such as locking are refused from then on.
    EXPECT_EQ(as(aliceUid, fn::endMeetingForAll, {{"meetingId", id}}), "ok");

    // Remove and block: out of every list and out of later joins.
    const QString next = meeting(QStringLiteral("2468"));
    EXPECT_EQ(as(aliceUid, fn::removeParticipant,
                 {{"meetingId", next}, {"targetIdentity", carolUid}, {"block", true}}),
              "ok");
    const Fields doc = meetingDoc(next);
    EXPECT_EQ(doc.value("blockedIds"), backend::Value(QStringList{carolUid}));
    EXPECT_FALSE(doc.value("memberIds").toArray().contains(backend::Value(carolUid)));
    EXPECT_FALSE(stored(row(next, carolUid)));
    // The passcode is the right one, so the refusal comes from the block, which outranks it.
    EXPECT_EQ(as(carolUid, fn::joinWithPasscode, {{"meetingId", next}, {"passcode", "2468"}}),
              "permission-denied");
    // Dave has no row in this meeting. A missing target is reported as such and does not count as
    // a successful removal.
    EXPECT_EQ(
        as(aliceUid, fn::removeParticipant, {{"meetingId", next}, {"targetIdentity", daveUid}}),
        "not-found");
}

// Follows four newcomers through the passcode: Dave gets in after two mistakes, Eve is locked out,
// Fay is wrong too rarely for that, and Gil is kept out by a locked and then an ended meeting.
TEST_F(MeetingControlTest, PasscodeLetsInAndLocksOutAfterRepeatedWrongOnes) {
    const QString id = meeting(QStringLiteral("482913"));
    const auto join = [&](const QString& uid, const char* passcode) {
        return as(uid, fn::joinWithPasscode, {{"meetingId", id}, {"passcode", passcode}});
    };
    EXPECT_EQ(join(daveUid, "482914"), "permission-denied");
    // This repeats the call to read its text, so Dave has now been wrong twice, still below the
    // five that lock a caller out.
    EXPECT_EQ(messageOf(daveUid, fn::joinWithPasscode, {{"meetingId", id}, {"passcode", "482914"}}),
              "Incorrect passcode");
    Fields result;
    EXPECT_EQ(
        as(daveUid, fn::joinWithPasscode, {{"meetingId", id}, {"passcode", "482913"}}, &result),
        "ok");
    EXPECT_EQ(result.value("joined"), backend::Value(true));
    // Joining by passcode enters the newcomer in both lists, as an invitation would.
    EXPECT_TRUE(meetingDoc(id).value("memberIds").toArray().contains(backend::Value(daveUid)));
    EXPECT_TRUE(meetingDoc(id).value("inviteeIds").toArray().contains(backend::Value(daveUid)));
    EXPECT_FALSE(stored(
        QStringLiteral("meetings/%1/passcodeAttempts/%2").arg(id, daveUid)));  // the slate is clean

    // Five wrong ones within the window: refused for a while, the right passcode too.
    const QString eve = QStringLiteral("eve");
    // The wrong tries fall at minutes 0, 1, 2, 3 and 4, and the clock stands at minute 5
    // afterwards. The fifth one still answers "permission-denied"; the lock-out shows on the next
    // call.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(join(eve, "000000"), "permission-denied");
        advanceInRoom(id, 1min);
    }
    EXPECT_EQ(join(eve, "482913"), "resource-exhausted");
    const QString refusal =
        messageOf(eve, fn::joinWithPasscode, {{"meetingId", id}, {"passcode", "482913"}});
    // The message goes to somebody who has not been let in, so it must not repeat the passcode.
    EXPECT_FALSE(refusal.contains(QStringLiteral("482913")));
    // Counted from the fifth wrong try: 5 + 13 = minute 18, less 4, makes 14.
    advanceInRoom(id, 13min);  // 14 minutes into the lock-out
    EXPECT_EQ(join(eve, "482913"), "resource-exhausted");
    // Minute 20 is 16 minutes after the fifth wrong try. The refused call at minute 18 did not
    // start the wait again, or this join would fail too.
    advanceInRoom(id, 2min);
    EXPECT_EQ(join(eve, "482913"), "ok");

    // Wrong ones spread beyond the window never add up to a lock-out.
    const QString fay = QStringLiteral("fay");
    // Five tries in a row span 16 minutes here, against 4 minutes for Eve. Eight wrong ones in
    // total therefore all get the ordinary refusal.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(join(fay, "1"), "permission-denied");
        advanceInRoom(id, 4min);
    }

    const QString plain = meeting();
    // The row for Bob shows the order of the checks: an existing member gets "ok" even with a
    // wrong passcode. The signed-out row shows that the right passcode does not replace an
    // identity.
    const struct {
        const char* name;
        Identity caller;
        Fields args;
        const char* code;
    } cases[] = {
        {"signed out", Identity{}, {{"meetingId", id}, {"passcode", "482913"}}, "unauthenticated"},
        {"no passcode given",
         Identity{fay},
         {{"meetingId", id}, {"passcode", ""}},
         "invalid-argument"},
        {"no such meeting", Identity{fay}, {{"meetingId", "gone"}, {"passcode", "1"}}, "not-found"},
        {"meeting without one",
         Identity{fay},
         {{"meetingId", plain}, {"passcode", "1"}},
         "failed-precondition"},
        {"already a member", Identity{bobUid}, {{"meetingId", id}, {"passcode", "nope"}}, "ok"},
    };
    for (const auto& c : cases) {
        auto s = alice.scope();
        // Called directly and not through as(), since the rows carry a whole Identity, one of them
        // default-constructed.
        EXPECT_EQ(codeOf([&] { fn::joinWithPasscode(alice.backend().engine(), c.caller, c.args); }),
                  c.code)
            << c.name;
    }
    EXPECT_EQ(as(aliceUid, fn::lockMeeting, {{"meetingId", id}, {"locked", true}}), "ok");
    // Gil has to be new to the meeting, because a member gets "ok" without the passcode being
    // checked. A lock and an ended meeting both refuse him with the same code.
    EXPECT_EQ(join(QStringLiteral("gil"), "482913"), "failed-precondition");
    EXPECT_EQ(as(aliceUid, fn::endMeetingForAll, {{"meetingId", id}}), "ok");
    EXPECT_EQ(join(QStringLiteral("gil"), "482913"), "failed-precondition");
}

using MeetingControlServiceTest = calls_testing::ThreeMembers;

// The client's names and argument maps meet the stand-in's functions.
TEST_F(MeetingControlServiceTest, CallsTheFunctionsWhoseEffectsTheRoomsSee) {
    // Declared outside the blocks because three accounts use it in turn. Each block ends its
    // account's scope before the next one begins.
    FsMeeting m;
    {
        auto s = alice.scope();
        // Carol is left out of the invitation, so the passcode is her way in.
        m = await(MeetingsRepo::instance().create(
            {.inviteeIds = {bobUid}, .passcode = QStringLiteral("7788")}));
    }
    {
        auto s = carol.scope();
        // A failure inside the function reaches the client as an exception with the same code,
        // here for a passcode that is off by one digit.
        EXPECT_EQ(codeOf([&] {
                      (void)await(MeetingControlService::instance().joinWithPasscode(
                          m.id, QStringLiteral("7789")));
                  }),
                  "permission-denied");
        const Fields joined =
            await(MeetingControlService::instance().joinWithPasscode(m.id, QStringLiteral("7788")));
        EXPECT_EQ(joined.value("joined"), backend::Value(true));
        EXPECT_TRUE(await(MeetingsRepo::instance().get(m.id))->memberIds.contains(carolUid));
    }
    {
        auto s = bob.scope();
        EXPECT_EQ(codeOf([&] { (void)await(MeetingControlService::instance().lock(m.id, true)); }),
                  "permission-denied");
        (void)await(MeetingControlService::instance().raiseHand(m.id, true));
        StreamCapture<std::optional<MeetingParticipant>> mine(
            MeetingsRepo::instance().watchMyParticipant(m.id, bobUid));
        pump();
        // The outer optional says whether the stream has delivered anything, the inner one whether
        // Bob has a row.
        ASSERT_TRUE(mine.value() && *mine.value());
        EXPECT_TRUE((*mine.value())->handRaised);
    }
    auto s = alice.scope();
    // Opened before the calls, so what is checked below arrives through the live stream and not
    // from a fresh read.
    StreamCapture<std::optional<FsMeeting>> live(MeetingsRepo::instance().watchMeeting(m.id));
    (void)await(MeetingControlService::instance().lowerHandOf(m.id, bobUid));
    (void)await(MeetingControlService::instance().promote(m.id, bobUid, QStringLiteral("cohost")));
    (void)await(MeetingControlService::instance().promote(m.id, carolUid));
    (void)await(MeetingControlService::instance().lock(m.id, true));
    (void)await(MeetingControlService::instance().startRecording(m.id));
    pump();
    ASSERT_TRUE(live.value() && *live.value());
    // Checked before the second group of calls, which demotes Carol, stops the recording and
    // removes Bob.
    const FsMeeting& seen = **live.value();
    EXPECT_EQ(seen.roleFor(bobUid), "cohost");
    // Carol was promoted without naming a role, and the service's default is speaker.
    EXPECT_EQ(seen.roleFor(carolUid), "speaker");
    EXPECT_TRUE(seen.locked);
    EXPECT_EQ(seen.recordingStatus, "recording");
    (void)await(MeetingControlService::instance().muteParticipant(m.id, bobUid, true));
    (void)await(MeetingControlService::instance().muteAll(m.id));
    (void)await(MeetingControlService::instance().demote(m.id, carolUid));
    (void)await(MeetingControlService::instance().stopRecording(m.id));
    (void)await(MeetingControlService::instance().removeParticipant(m.id, bobUid, true));
    (void)await(MeetingControlService::instance().endForAll(m.id));
    pump();
    const FsMeeting& last = **live.value();
    EXPECT_EQ(last.status, FsMeetingStatus::Ended);
    // Carol's demotion came before the end, and her role is read from the meeting's lists, so it
    // still resolves once the meeting is over.
    EXPECT_EQ(last.roleFor(carolUid), "attendee");
    EXPECT_EQ(last.blockedIds, QStringList{bobUid});
    // The recording was stopped before the meeting ended, and ending leaves that status alone.
    EXPECT_EQ(last.recordingStatus, "processing");
}

}  // namespace
