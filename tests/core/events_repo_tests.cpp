/*
 * Checks which announcements and events a signed-in member is shown, and in what order. Each test
 * stores documents through the admin side at times relative to the test clock, opens a stream from
 * EventsRepo and lets pump() deliver its latest list. Some then store more while the stream is
 * open, to see the list follow. Missing fields get defaults, while a field of the wrong kind drops
 * its document.
 */
#include <gtest/gtest.h>

#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "core/calls_meetings_support.h"
#include "core/firestore/events_repo.h"
#include "core/firestore/firestore_paths.h"
#include "testing/test_environment.h"

using backend::Fields;
using namespace calls_testing;

namespace {

class EventsTest : public ::testing::Test {
protected:
    void SetUp() override { t.signIn(); }
    // Writes through the admin side, because a member's own write to announcements is refused, as
    // the end of the first test shows.
    void publish(const QString& path, const Fields& data) {
        calls_testing::adminSet(t.backend(), path, data);
    }
    backend::Value at(base::Micros offset) { return backend::Value(t.clock().now() + offset); }

    static QStringList titles(const QList<FsEvent>& events) {
        QStringList out;
        for (const FsEvent& e : events) out << e.title;
        return out;
    }

    TestEnvironment t;
};

TEST_F(EventsTest, AnnouncementsAreTheNewestActiveOnes) {
    // With i from 0 to 54, the inactive ones are 9, 19, 29, 39 and 49. The window of 50 is taken
    // first and the inactive are removed after, which leaves 45. Filtering first would have left
    // 50.
    for (int i = 0; i < 55; ++i) {
        publish(QStringLiteral("announcements/a%1").arg(i, 2, 10, QLatin1Char('0')),
                {{"title", QStringLiteral("n%1").arg(i)},
                 {"createdAt", at(i * 1min)},
                 {"active", i % 10 != 9}});
    }
    publish(QStringLiteral("announcements/plain"),
            {{"createdAt", at(-1h)}});  // older than all 55: beyond the window
    auto s = t.scope();
    StreamCapture<QList<FsAnnouncement>> shown(EventsRepo::instance().watchAnnouncements());
    pump();
    ASSERT_TRUE(shown.value());
    // The 50 newest (n5 .. n54) without the five inactive among them.
    ASSERT_EQ(shown.value()->size(), 45);
    EXPECT_EQ(shown.value()->first().title, "n54");
    EXPECT_EQ(shown.value()->last().title, "n5");
    EXPECT_FALSE(shown.value()->first().link);
    for (const FsAnnouncement& a : *shown.value()) EXPECT_TRUE(a.active);

    // Has neither title nor active: the title becomes empty and the announcement counts as active.
    publish(QStringLiteral("announcements/newest"),
            {{"createdAt", at(2h)}, {"body", "b"}, {"link", "https://x"}});
    pump();
    EXPECT_EQ(shown.value()->first(),
              (FsAnnouncement{"", "b", QStringLiteral("https://x"), t.clock().now() + 2h, true}));

    const Fields mine{{"title", "mine"}};
    EXPECT_EQ(codeOf([&] { await(FirestorePaths::current().announcements().doc("x").set(mine)); }),
              "permission-denied");
}

// An event is judged by its end if it has one, otherwise by its start. The limit lies between 5
// and 7 hours ago, so the congress that began 72 hours ago stays because it ends tomorrow.
TEST_F(EventsTest, UpcomingEventsKeepTheRecentPastAndWhatRunsOn) {
    publish("events/started-5h",
            {{"title", "started 5 h ago"}, {"startsAt", at(-5h)}, {"published", true}});
    publish("events/started-7h",
            {{"title", "started 7 h ago"}, {"startsAt", at(-7h)}, {"published", true}});
    publish("events/ended-5h", {{"title", "ended 5 h ago"},
                                {"startsAt", at(-30h)},
                                {"endsAt", at(-5h)},
                                {"published", true}});
    publish("events/ended-7h", {{"title", "ended 7 h ago"},
                                {"startsAt", at(-8h)},
                                {"endsAt", at(-7h)},
                                {"published", true}});
    publish(
        "events/congress",
        {{"title", "congress"}, {"startsAt", at(-72h)}, {"endsAt", at(24h)}, {"published", true}});
    publish("events/draft", {{"title", "draft"}, {"startsAt", at(2h)}});
    publish("events/untitled", {{"startsAt", at(3h)}, {"published", true}, {"meetingId", "m1"}});
    // Only an end, in the future: upcoming; only an end long past: not.
    publish("events/ends-only", {{"title", "ends only"}, {"endsAt", at(4h)}, {"published", true}});
    publish("events/ended-only",
            {{"title", "ended only"}, {"endsAt", at(-7h)}, {"published", true}});
    auto s = t.scope();
    StreamCapture<QList<FsEvent>> upcoming(EventsRepo::instance().watchUpcomingEvents());
    pump();
    ASSERT_TRUE(upcoming.value());
    // Sorted by start: 72, 30 and 5 hours ago, then the untitled one in 3 hours, shown as "Event".
    // "ends only" has no start and comes before it, so its end in 4 hours is not its sort key.
    EXPECT_EQ(titles(*upcoming.value()),
              (QStringList{"congress", "ended 5 h ago", "started 5 h ago", "ends only", "Event"}));
    EXPECT_EQ(upcoming.value()->last().meetingId, QStringLiteral("m1"));
    EXPECT_EQ(upcoming.value()->last().venue, "");
}

TEST_F(EventsTest, PastEventsNeverCrowdOutNewOnes) {
    for (int i = 0; i < 120; ++i) {
        publish(QStringLiteral("events/past%1").arg(i, 3, 10, QLatin1Char('0')),
                {{"title", "past"}, {"startsAt", at(-24h * (i + 2))}, {"published", true}});
    }
    // Drafts lack the published field. Like the past events, there are 120 of them, more than the
    // window of 100, so either group could fill it if it were sorted out only after the limit.
    for (int i = 0; i < 120; ++i) {
        publish(QStringLiteral("events/draft%1").arg(i, 3, 10, QLatin1Char('0')),
                {{"title", "draft"}, {"startsAt", at(1h)}});
    }
    auto s = t.scope();
    StreamCapture<QList<FsEvent>> upcoming(EventsRepo::instance().watchUpcomingEvents());
    pump();
    ASSERT_TRUE(upcoming.value());
    EXPECT_TRUE(upcoming.value()->isEmpty());
    publish("events/grand-rounds",
            {{"title", "grand rounds"}, {"startsAt", at(48h)}, {"published", true}});
    pump();
    EXPECT_EQ(titles(*upcoming.value()), QStringList{"grand rounds"});

    // The window still holds the 100 that start first.
    for (int i = 0; i < 110; ++i) {
        // These start between 60 and 169 minutes from now, ahead of grand rounds in 48 hours. Of
        // the 111 upcoming events the first 100 remain, next000 to next099.
        publish(QStringLiteral("events/next%1").arg(i, 3, 10, QLatin1Char('0')),
                {{"title", QStringLiteral("next%1").arg(i, 3, 10, QLatin1Char('0'))},
                 {"startsAt", at(1h + i * 1min)},
                 {"published", true}});
    }
    pump();
    ASSERT_EQ(upcoming.value()->size(), 100);
    EXPECT_EQ(upcoming.value()->first().title, "next000");
    EXPECT_EQ(upcoming.value()->last().title, "next099");
}

// One bad document must not end the stream with an error or hide the others. A wrong kind is not
// treated as missing: the title 7 does not become "Event", and "yes" does not count as active.
TEST_F(EventsTest, ADocumentWithAFieldOfTheWrongKindIsLeftOut) {
    publish("events/odd", {{"title", 7}, {"startsAt", at(1h)}, {"published", true}});
    publish("events/fine", {{"title", "CME"}, {"startsAt", at(2h)}, {"published", true}});
    publish("announcements/odd", {{"active", "yes"}, {"createdAt", at(0s)}});
    auto s = t.scope();
    StreamCapture<QList<FsEvent>> events(EventsRepo::instance().watchUpcomingEvents());
    StreamCapture<QList<FsAnnouncement>> announcements(EventsRepo::instance().watchAnnouncements());
    pump();
    EXPECT_FALSE(events.error());
    EXPECT_FALSE(announcements.error());
    ASSERT_TRUE(events.value());
    ASSERT_EQ(events.value()->size(), 1);
    EXPECT_EQ(events.value()->first().title, "CME");
    ASSERT_TRUE(announcements.value());
    EXPECT_TRUE(announcements.value()->isEmpty());
}

}  // namespace
