/*
 * Checks MeetingsRepo and the access rules on meeting documents, using up to four signed-in
 * environments that work on the same data. A test acts as one account by holding its scope, calls
 * the repository or writes to Firestore directly, and then compares the outcome with the document
 * as admin access reads it. Scopes can be nested, and the one opened last decides who is calling.
 * One test stands apart: it decodes handmade documents to pin down how absent, odd and oversized
 * values are read.
 */
#include <gtest/gtest.h>

#include <limits>

#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "base/errors.h"
#include "core/calls_meetings_support.h"
#include "core/firestore/field_reader.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/meetings_repo.h"
#include "testing/test_environment.h"

using namespace calls_testing;

namespace {

// Alice hosts; Bob is invited; Carol and Dave are colleagues outside the meeting.
class MeetingsTest : public calls_testing::ThreeMembers {
protected:
    // GoogleTest calls just the most derived SetUp, so the base one has to be called here to sign
    // in the first three accounts.
    void SetUp() override {
        ThreeMembers::SetUp();
        daveUid = dave.signIn(QStringLiteral("+15550000004"));
    }

    // Creates a meeting as Alice whatever scope the caller holds. An empty invitee list is
    // replaced by Bob, so a test that wants a meeting without invitees has to call the repository
    // itself.
    FsMeeting host(NewMeeting options = {}) {
        auto s = alice.scope();
        if (options.inviteeIds.isEmpty()) options.inviteeIds = {bobUid};
        return await(MeetingsRepo::instance().create(std::move(options)));
    }
    // Opens its own scope for Alice, which lets a test inspect documents in the middle of acting
    // as somebody else. nullopt means the document does not exist.
    std::optional<backend::Fields> stored(const QString& path) {
        auto s = alice.scope();
        const backend::DocumentSnapshot snap =
            await(alice.backend().adminFirestore().doc(path).get());
        return snap.exists() ? std::optional<backend::Fields>(snap.data()) : std::nullopt;
    }
    // Throws for a missing meeting, so it suits tests that know the document is there.
    backend::Fields meetingDoc(const QString& id) {
        return stored(QStringLiteral("meetings/") + id).value();
    }

    // Built from alice so that both share one backend: Alice later sees the join request that Dave
    // files.
    TestEnvironment dave{alice};
    QString daveUid;
};

TEST_F(MeetingsTest, CreateWritesTheMeetingAndReadsBackTheSame) {
    // Alice lists herself as an invitee and gives a blank title, two inputs that creation has to
    // tidy up.
    const FsMeeting instant =
        host({.inviteeIds = {aliceUid, bobUid, carolUid}, .title = QStringLiteral("   ")});
    const backend::Fields doc = meetingDoc(instant.id);
    EXPECT_EQ(doc.value("title"), backend::Value("Zelqo meeting"));
    EXPECT_EQ(doc.value("hostId"), backend::Value(aliceUid));
    // The host is dropped from the invitees but leads the members, so {alice, bob, carol} is
    // stored as {bob, carol} and {alice, bob, carol}.
    EXPECT_EQ(doc.value("inviteeIds"), backend::Value(QStringList{bobUid, carolUid}));
    EXPECT_EQ(doc.value("memberIds"), backend::Value(QStringList{aliceUid, bobUid, carolUid}));
    EXPECT_EQ(doc.value("status"), backend::Value("live"));
    EXPECT_EQ(doc.value("livekitRoom"), backend::Value(instant.id));
    EXPECT_EQ(doc.value("recordingStatus"), backend::Value("none"));
    EXPECT_EQ(doc.value("maxParticipants"), backend::Value(250));
    // Options that were not given leave no field at all, not even a null one, so readers have to
    // cope with absence.
    for (const char* absent : {"startsAt", "durationMinutes", "passcode", "hasPasscode",
                               "description", "hiddenFor", "cancelReason"}) {
        EXPECT_FALSE(doc.contains(QString::fromLatin1(absent))) << absent;
    }
    auto b = bob.scope();
    // Compares the whole record, read by another member, with the one create returned, so the two
    // must agree in every compared field.
    EXPECT_EQ(await(MeetingsRepo::instance().get(instant.id)), instant);
    // A slash cannot be part of a document id. The repository answers as for an unknown meeting
    // and does not throw.
    EXPECT_EQ(await(MeetingsRepo::instance().get(QStringLiteral("no/such"))), std::nullopt);
    EXPECT_EQ(await(MeetingsRepo::instance().get(QStringLiteral("nosuch"))), std::nullopt);

    // Giving a start time is what makes the meeting "scheduled"; the one above had none and was
    // "live" at once.
    const base::DateTime start = alice.clock().now() + 24h;
    const FsMeeting scheduled =
        host({.description = QString(), .duration = 45min + 54s, .start = start});
    const backend::Fields later = meetingDoc(scheduled.id);
    EXPECT_EQ(later.value("status"), backend::Value("scheduled"));
    EXPECT_EQ(later.value("startsAt"), backend::Value(start));
    // 45 minutes 54 seconds is 45.9 minutes and is stored as 45: the seconds are cut off, not
    // rounded to 46.
    EXPECT_EQ(later.value("durationMinutes"), backend::Value(45));
    EXPECT_FALSE(later.contains("description"));  // empty
}

TEST_F(MeetingsTest, ThePasscodeNeverReachesTheSharedDocument) {
    const FsMeeting m = host({.passcode = QStringLiteral("482913")});
    // The record returned by create still holds the passcode. Later reads, Alice's included, show
    // just that there is one.
    EXPECT_EQ(m.passcode, QStringLiteral("482913"));
    const backend::Fields doc = meetingDoc(m.id);
    EXPECT_EQ(doc.value("hasPasscode"), backend::Value(true));
    EXPECT_FALSE(doc.contains("passcode"));
    // The secret sits in a document of its own below the meeting, because Firestore rules grant
    // reads by document and cannot hide a single field.
    const auto secret = stored(QStringLiteral("meetings/%1/secrets/passcode").arg(m.id));
    ASSERT_TRUE(secret);
    EXPECT_FALSE(secret->value("sha256").asBytes()->contains("482913"));

    // Alice is the host and Carol an outsider. Both can read the meeting by its id, and neither
    // can read the secret.
    for (TestEnvironment* who : {&alice, &carol}) {
        auto s = who->scope();
        const FsMeeting seen = await(MeetingsRepo::instance().get(m.id)).value();
        EXPECT_TRUE(seen.hasPasscode);
        EXPECT_FALSE(seen.passcode);
        EXPECT_EQ(codeOf([&] {
                      (void)await(FirestorePaths::current()
                                      .meeting(m.id)
                                      .collection("secrets")
                                      .doc("passcode")
                                      .get());
                  }),
                  "permission-denied");
    }
    // Nor can a client put one there, or replace the secret later.
    auto s = alice.scope();
    const backend::Fields clear{{"passcode", "1"}};
    // Sent as the host, who has the most rights over this meeting, and refused all the same.
    EXPECT_EQ(codeOf([&] { await(FirestorePaths::current().meeting(m.id).update(clear)); }),
              "permission-denied");
    const backend::Fields secretData{{"salt", backend::Value::bytes("x")}};
    EXPECT_EQ(codeOf([&] {
                  await(FirestorePaths::current()
                            .meeting(m.id)
                            .collection("secrets")
                            .doc("passcode")
                            .set(secretData));
              }),
              "permission-denied");
}

TEST(FsMeetingRecord, ReadsWithTheAbsentFieldValues) {
    // No meeting is stored here. The environment is needed for its clock, which supplies createdAt
    // when the document has none.
    TestEnvironment t;
    auto s = t.scope();
    // Decodes fields as if they came from the document meetings/m1, without a backend behind the
    // snapshot.
    const auto read = [](const backend::Fields& data) {
        return FsMeeting::fromDoc(
            backend::DocumentSnapshot(nullptr, QStringLiteral("meetings/m1"), data));
    };
    const FsMeeting bare = read({{"hostId", "h"}, {"inviteeIds", QStringList{"a", "b"}}});
    EXPECT_EQ(bare.title, "Zelqo meeting");
    // Without a stored list the members are worked out from the host followed by the invitees.
    EXPECT_EQ(bare.memberIds, (QStringList{"h", "a", "b"}));
    EXPECT_TRUE(bare.videoOn);
    EXPECT_FALSE(bare.waitingRoom);
    EXPECT_EQ(bare.status, FsMeetingStatus::Scheduled);
    EXPECT_EQ(bare.mode, FsMeetingMode::Interactive);
    EXPECT_EQ(bare.maxParticipants, 250);
    EXPECT_EQ(bare.recordingStatus, "none");
    // The room name falls back to the document id, the same value that creation stores.
    EXPECT_EQ(bare.livekitRoom, "m1");
    EXPECT_EQ(bare.createdAt, t.clock().now());
    EXPECT_FALSE(bare.hasPasscode);

    // "paused" is not a known status and reads as Scheduled, just as a missing one does, so an
    // unfamiliar value does not make the record unreadable.
    const struct {
        const char* stored;
        FsMeetingStatus read;
    } statuses[] = {{"live", FsMeetingStatus::Live},
                    {"ended", FsMeetingStatus::Ended},
                    {"cancelled", FsMeetingStatus::Cancelled},
                    {"paused", FsMeetingStatus::Scheduled}};
    for (const auto& c : statuses)
        EXPECT_EQ(read({{"status", c.stored}}).status, c.read) << c.stored;
    EXPECT_EQ(read({{"durationMinutes", 45.9}}).duration, std::chrono::minutes(45));
    // Minutes that seconds cannot count saturate (the conversion would overflow).
    const qint64 kMaxMinutes = std::numeric_limits<qint64>::max() / 60;
    // Covers both number types. 1e30 does not fit a 64-bit integer, and converting such a double
    // is undefined in C++, so the limit has to be applied before the conversion.
    for (const backend::Value& stored :
         {backend::Value(std::numeric_limits<qint64>::max()), backend::Value(1e30)}) {
        EXPECT_EQ(read({{"durationMinutes", stored}}).duration, std::chrono::minutes(kMaxMinutes));
    }
    // The lower limit mirrors the upper one, since dividing the smallest value by 60 also cuts
    // towards zero.
    EXPECT_EQ(read({{"durationMinutes", std::numeric_limits<qint64>::min()}}).duration,
              std::chrono::minutes(-kMaxMinutes));
    EXPECT_EQ(read({{"mode", "webinar"}}).mode, FsMeetingMode::Webinar);
    EXPECT_TRUE(read({{"passcode", "1234"}}).hasPasscode);  // written by an older client
    // A field of the wrong type is an error, unlike an absent one, which gets a default.
    EXPECT_THROW(read({{"memberIds", "h"}}), RecordFormatError);

    // The lists overlap on purpose: "h" is host and co-host, "c" is co-host and speaker. The
    // higher role wins, in the order host, co-host, speaker.
    const FsMeeting roles = read({{"hostId", "h"},
                                  {"cohostIds", QStringList{"c", "h"}},
                                  {"speakerIds", QStringList{"s", "c"}},
                                  {"guestIds", QStringList{"g"}}});
    const struct {
        const char* uid;
        const char* role;
        bool staff;
    } cases[] = {{"h", "host", true},
                 {"c", "cohost", true},
                 {"s", "speaker", true},
                 {"g", "guest", false},
                 {"x", "attendee", false}};
    // Staff goes further than the host and co-hosts: a speaker counts too, while guests and
    // attendees do not.
    for (const auto& c : cases) {
        EXPECT_EQ(roles.roleFor(c.uid), c.role) << c.uid;
        EXPECT_EQ(roles.isStaff(c.uid), c.staff) << c.uid;
    }
}

TEST_F(MeetingsTest, UpcomingHoldsMyMeetingsOfTheLastWeekUnlessHidden) {
    const FsMeeting old = host({.title = QStringLiteral("old")});
    // The first meeting ages 48h and then another 145h, 193h in total; the second ages just the
    // 145h. One week is 168h, so the limit falls between them.
    alice.advance(48h);
    const FsMeeting recent = host({.title = QStringLiteral("recent")});
    alice.advance(6 * 24h + 1h);  // old: 8 days and an hour; recent: 6 days and an hour

    auto b = bob.scope();
    StreamCapture<QList<FsMeeting>> upcoming(MeetingsRepo::instance().watchUpcoming());
    pump();
    // Asserted before the value is used, because a stream that has delivered nothing has no list
    // to look into.
    ASSERT_TRUE(upcoming.value());
    ASSERT_EQ(upcoming.value()->size(), 1);
    EXPECT_EQ(upcoming.value()->first().id, recent.id);
    // The same stream stays open, so the next check also shows that hiding a meeting updates a
    // list already on screen.
    await(MeetingsRepo::instance().hideForMe(recent.id));
    pump();
    EXPECT_TRUE(upcoming.value()->isEmpty());
    {
        // This inner scope makes Alice the caller until the block ends, after which Bob's applies
        // again.
        auto a = alice.scope();
        StreamCapture<QList<FsMeeting>> hosts(MeetingsRepo::instance().watchUpcoming());
        pump();
        ASSERT_TRUE(hosts.value());
        EXPECT_EQ(hosts.value()->size(), 1);  // hidden for Bob only
    }
    // Another's id goes into nobody's hidden list.
    const backend::Fields hideAlice{{"hiddenFor", backend::Value::arrayUnion({aliceUid})}};
    // Bob may add himself to hiddenFor, as hideForMe just did, but not Alice, though the field and
    // the operation are the same.
    EXPECT_EQ(
        codeOf([&] { await(FirestorePaths::current().meeting(recent.id).update(hideAlice)); }),
        "permission-denied");

    carol.signOut();
    auto c = carol.scope();
    StreamCapture<QList<FsMeeting>> none(MeetingsRepo::instance().watchUpcoming());
    pump();
    // Signed out, the stream delivers nothing at all. That differs from an empty list, which would
    // count as one value.
    EXPECT_EQ(none.count(), 0);
    // With no account there is no id to hide the meeting for, so the call fails with StateError
    // and not with a backend code.
    EXPECT_THROW(await(MeetingsRepo::instance().hideForMe(old.id)), base::StateError);
}

TEST_F(MeetingsTest, OnlyTheHostSideCancelsAndEnds) {
    const FsMeeting m = host();
    {
        auto b = bob.scope();
        // Bob is a member, which lets him read the meeting but not change its status. The direct
        // title write after these calls shows that the refusal does not depend on the repository.
        EXPECT_EQ(
            codeOf([&] { await(MeetingsRepo::instance().cancel(m.id, QStringLiteral("no"))); }),
            "permission-denied");
        EXPECT_EQ(codeOf([&] { await(MeetingsRepo::instance().end(m.id)); }), "permission-denied");
        const backend::Fields retitle{{"title", "mine now"}};
        EXPECT_EQ(codeOf([&] { await(FirestorePaths::current().meeting(m.id).update(retitle)); }),
                  "permission-denied");
    }
    auto a = alice.scope();
    const backend::Fields promoteMyself{{"cohostIds", QStringList{bobUid}}};
    // Sent as Alice: even the host cannot write cohostIds directly from a client.
    EXPECT_EQ(codeOf([&] { await(FirestorePaths::current().meeting(m.id).update(promoteMyself)); }),
              "permission-denied");
    await(MeetingsRepo::instance().cancel(m.id, QStringLiteral("   ")));
    backend::Fields doc = meetingDoc(m.id);
    EXPECT_EQ(doc.value("status"), backend::Value("cancelled"));
    // Presence is checked before null to tell a stored null from a missing field. A blank reason
    // still writes the field, while an uncancelled meeting has none.
    EXPECT_TRUE(doc.contains("cancelReason"));
    EXPECT_TRUE(doc.value("cancelReason").isNull());
    EXPECT_EQ(doc.value("cancelledBy"), backend::Value(aliceUid));
    EXPECT_TRUE(doc.value("cancelledAt").asTimestamp());

    // A fresh meeting, because the first one is already cancelled.
    const FsMeeting other = host();
    // Spaces around the reason are trimmed; a reason made up of nothing else became null above.
    await(MeetingsRepo::instance().cancel(other.id, QStringLiteral("  Clinic ran late ")));
    EXPECT_EQ(meetingDoc(other.id).value("cancelReason"), backend::Value("Clinic ran late"));
    EXPECT_EQ(await(MeetingsRepo::instance().get(other.id))->cancelReason,
              QStringLiteral("Clinic ran late"));

    const FsMeeting third = host();
    await(MeetingsRepo::instance().end(third.id));
    EXPECT_EQ(meetingDoc(third.id).value("status"), backend::Value("ended"));
    EXPECT_TRUE(meetingDoc(third.id).value("endedAt").asTimestamp());
    // A meeting that is not there is no host's: refused, as an unwritable one is.
    EXPECT_EQ(codeOf([&] { await(MeetingsRepo::instance().cancel(QStringLiteral("gone"))); }),
              "permission-denied");
}

TEST_F(MeetingsTest, JoinRequestsAreAdmittedInOneBatchOrDeclined) {
    // Neither Carol nor Dave is invited, so both have to ask to be let in.
    const FsMeeting m = host({.waitingRoom = true});
    {
        auto c = carol.scope();
        await(MeetingsRepo::instance().requestJoin(m.id, QStringLiteral("Carol"),
                                                   QStringLiteral("carol")));
    }
    // Puts a second between the two requests, so that the order expected of the waiting list,
    // Carol before Dave, does not hang on equal timestamps.
    alice.advance(1s);
    {
        auto d = dave.scope();
        await(MeetingsRepo::instance().requestJoin(m.id, QStringLiteral("Dave"),
                                                   QStringLiteral("dave")));
        // Requests belong to their owner.
        const backend::Fields forged{{"uid", carolUid}, {"displayName", "x"}};
        // Requests are stored under the requester's uid. Dave may write his own document but not
        // the one under Carol's.
        EXPECT_EQ(codeOf([&] {
                      await(FirestorePaths::current()
                                .meeting(m.id)
                                .collection("joinRequests")
                                .doc(carolUid)
                                .set(forged));
                  }),
                  "permission-denied");
        // Having asked to join does not let Dave see who else is waiting.
        EXPECT_EQ(codeOf([&] {
                      (void)await(
                          FirestorePaths::current().meeting(m.id).collection("joinRequests").get());
                  }),
                  "permission-denied");
    }
    {
        auto b = bob.scope();  // a plain member admits nobody
        EXPECT_EQ(
            codeOf([&] { await(MeetingsRepo::instance().approveJoinRequest(m.id, carolUid)); }),
            "permission-denied");
        EXPECT_EQ(
            codeOf([&] { await(MeetingsRepo::instance().declineJoinRequest(m.id, carolUid)); }),
            "permission-denied");
    }
    auto a = alice.scope();
    StreamCapture<QList<JoinRequest>> waiting(MeetingsRepo::instance().watchJoinRequests(m.id));
    pump();
    ASSERT_TRUE(waiting.value());
    EXPECT_EQ(*waiting.value(),
              (QList<JoinRequest>{{carolUid, "Carol", "carol"}, {daveUid, "Dave", "dave"}}));

    // One call changes several documents: the meeting gains a member, an invitee and a guest, an
    // approval is written, and the request is deleted. The checks below go through them in turn.
    await(MeetingsRepo::instance().approveJoinRequestAsGuest(m.id, carolUid));
    backend::Fields doc = meetingDoc(m.id);
    EXPECT_TRUE(doc.value("memberIds").toArray().contains(backend::Value(carolUid)));
    EXPECT_TRUE(doc.value("inviteeIds").toArray().contains(backend::Value(carolUid)));
    EXPECT_EQ(doc.value("guestIds"), backend::Value(QStringList{carolUid}));
    const auto carolAdmission =
        stored(QStringLiteral("meetings/%1/joinApprovals/%2").arg(m.id, carolUid));
    // Asserted, since the next two checks dereference it.
    ASSERT_TRUE(carolAdmission);
    EXPECT_EQ(carolAdmission->value("approvedBy"), backend::Value(aliceUid));
    EXPECT_EQ(carolAdmission->value("asGuest"), backend::Value(true));
    EXPECT_FALSE(stored(QStringLiteral("meetings/%1/joinRequests/%2").arg(m.id, carolUid)));

    // An ordinary admission differs from the guest one in two places: guestIds stays as it was,
    // and the approval has no asGuest field instead of a false one.
    await(MeetingsRepo::instance().approveJoinRequest(m.id, daveUid));
    doc = meetingDoc(m.id);
    EXPECT_TRUE(doc.value("memberIds").toArray().contains(backend::Value(daveUid)));
    EXPECT_EQ(doc.value("guestIds"), backend::Value(QStringList{carolUid}));
    EXPECT_FALSE(stored(QStringLiteral("meetings/%1/joinApprovals/%2").arg(m.id, daveUid))
                     ->contains("asGuest"));
    pump();
    // Approving deleted both requests, so the stream opened earlier is now empty without being
    // opened again.
    EXPECT_TRUE(waiting.value()->isEmpty());

    // Declining only removes the request; a batch on a missing meeting writes nothing.
    {
        auto c = carol.scope();
        // Calls the repository directly because host() would make Alice the host.
        const FsMeeting mine =
            await(MeetingsRepo::instance().create({.title = QStringLiteral("Carol's")}));
        auto d = dave.scope();
        await(MeetingsRepo::instance().requestJoin(mine.id, QStringLiteral("Dave"),
                                                   QStringLiteral("dave")));
        // Dave's scope is still alive, so a second one for Carol is opened on top of it to act as
        // the host again.
        auto c2 = carol.scope();
        await(MeetingsRepo::instance().declineJoinRequest(mine.id, daveUid));
        EXPECT_FALSE(stored(QStringLiteral("meetings/%1/joinRequests/%2").arg(mine.id, daveUid)));
        EXPECT_FALSE(
            meetingDoc(mine.id).value("memberIds").toArray().contains(backend::Value(daveUid)));
    }
    EXPECT_EQ(
        codeOf([&] {
            await(MeetingsRepo::instance().approveJoinRequest(QStringLiteral("gone"), daveUid));
        }),
        "permission-denied");
    // Firestore allows a document below a parent that does not exist, so a batch applied in part
    // could leave this approval behind. Its absence shows that the writes failed together.
    EXPECT_FALSE(stored(QStringLiteral("meetings/gone/joinApprovals/%1").arg(daveUid)));
}

TEST_F(MeetingsTest, PresentationPagesKeepTheDeckAndOnlyPublishersPresent) {
    const FsMeeting m = host();
    {
        auto b = bob.scope();
        // Bob is a plain member of an interactive meeting, which is enough to present.
        await(MeetingsRepo::instance().startPresentation(m.id, QStringLiteral("deck.pdf"),
                                                         QStringLiteral("url"), bobUid));
        await(MeetingsRepo::instance().setPresentationPage(m.id, 3));
    }
    backend::Fields presentation = meetingDoc(m.id).value("presentation").toMap();
    // Comparing the whole map shows that turning to page 3 kept the file and the presenter, where
    // replacing the map would have lost them.
    EXPECT_EQ(
        presentation,
        (backend::Fields{
            {"fileUrl", "url"}, {"fileName", "deck.pdf"}, {"presenterId", bobUid}, {"page", 3}}));
    {
        auto c = carol.scope();  // not a member
        EXPECT_EQ(codeOf([&] { await(MeetingsRepo::instance().setPresentationPage(m.id, 4)); }),
                  "permission-denied");
    }
    {
        auto a = alice.scope();  // the host may stop anyone's deck
        await(MeetingsRepo::instance().endPresentation(m.id));
    }
    // Stopping removes the field; it does not leave an empty or null presentation behind.
    EXPECT_FALSE(meetingDoc(m.id).contains("presentation"));

    // The same person with the same role makes the same call as before, so the meeting's mode is
    // what turns success into a refusal.
    const FsMeeting webinar = host({.mode = FsMeetingMode::Webinar});
    auto b = bob.scope();  // an attendee of a webinar does not publish
    EXPECT_EQ(codeOf([&] {
                  await(MeetingsRepo::instance().startPresentation(webinar.id, QStringLiteral("d"),
                                                                   QStringLiteral("u"), bobUid));
              }),
              "permission-denied");
}

TEST_F(MeetingsTest, ParticipantRowsAreReadByMembersOnly) {
    const FsMeeting m = host();
    // Rows are written with admin access because clients may not write them, not even their own,
    // as the last update in Bob's name shows.
    calls_testing::adminSet(alice.backend(),
                            QStringLiteral("meetings/%1/participants/%2").arg(m.id, bobUid),
                            {{"displayName", "Bob"}, {"handRaised", true}});
    // An empty row tests the defaults: no name, no raised hand, and the role "attendee". The role
    // comes from the row alone, so this holds although Alice is the host.
    calls_testing::adminSet(alice.backend(),
                            QStringLiteral("meetings/%1/participants/%2").arg(m.id, aliceUid), {});
    auto b = bob.scope();
    // Two views of the same rows, the full list and Bob's own, opened together and filled by one
    // pump.
    StreamCapture<QList<MeetingParticipant>> rows(MeetingsRepo::instance().watchParticipants(m.id));
    StreamCapture<std::optional<MeetingParticipant>> mine(
        MeetingsRepo::instance().watchMyParticipant(m.id, bobUid));
    pump();
    ASSERT_TRUE(rows.value());
    EXPECT_EQ(rows.value()->size(), 2);
    EXPECT_TRUE(rows.value()->contains(MeetingParticipant{aliceUid, "", "attendee", false}));
    ASSERT_TRUE(mine.value() && *mine.value());
    EXPECT_EQ(**mine.value(), (MeetingParticipant{bobUid, "Bob", "attendee", true}));
    // The value equals what is already stored, so the refusal is about who writes and not about
    // what the write would change.
    const backend::Fields raise{{"handRaised", true}};
    EXPECT_EQ(codeOf([&] {
                  await(FirestorePaths::current()
                            .meeting(m.id)
                            .collection("participants")
                            .doc(bobUid)
                            .update(raise));
              }),
              "permission-denied");

    auto c = carol.scope();
    StreamCapture<QList<MeetingParticipant>> outsider(
        MeetingsRepo::instance().watchParticipants(m.id));
    pump();
    // The refusal arrives through the stream as an error; opening the watch does not throw.
    EXPECT_TRUE(outsider.error());
}

}  // namespace
