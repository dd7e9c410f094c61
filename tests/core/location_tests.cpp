/*
 * Drives LocationService against the embedded backend with a fake GPS and a clock that the tests
 * move by hand. A pin is a single write; a live location is a first write followed by a read and
 * an update at each ten-second tick until its end, a stop, a deletion or a sign-out. The tests
 * look at both ends of that path: the message document, read as admin, and the count of GPS reads,
 * which shows whether a timer still runs. Time passes through t.advance(), and pump() lets pending
 * changes arrive before the outcome is checked.
 */
#include <gtest/gtest.h>

#include <functional>

#include "backend/auth.h"
#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "base/errors.h"
#include "base/log.h"
#include "core/firestore/chats_repo.h"
#include "core/location/location_service.h"
#include "platform/platform_errors.h"
#include "testing/qt_print.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using namespace std::chrono_literals;
using backend::Fields;
using backend::Value;
using platform::LocationPermission;
using platform::Position;
using testing_support::await;
using testing_support::pump;
using testing_support::TestEnvironment;

namespace {

// Used by `t` and `otherDevice` alike, which makes them two devices of one member, and again to
// sign back in after a sign-out.
constexpr char kMyPhone[] = "+15550000001";

// Members are public because the table of endings passes the fixture as LocationTest& to lambdas
// in a derived test class; protected members could not be reached through that reference.
class LocationTest : public ::testing::Test {
public:
    // Bob signs in first because the direct chat needs his uid. The chat is then created without a
    // scope, so as the member of `t`, the newest environment.
    void SetUp() override {
        const QString bobUid = bob.signIn(QStringLiteral("+15550000002"));
        otherDevice.signIn(QString::fromLatin1(kMyPhone));
        me = t.signIn(QString::fromLatin1(kMyPhone));
        chatId = await(ChatsRepo::instance().createOrGetDirect(bobUid)).id;
    }

    // Reads as admin, so it still works after the member has signed out, which one of the endings
    // below depends on.
    Fields message(const QString& id) {
        return await(t.admin().doc(QStringLiteral("chats/%1/messages/%2").arg(chatId, id)).get())
            .data();
    }
    Fields chat() { return await(t.admin().doc(QStringLiteral("chats/") + chatId).get()).data(); }
    // The fake behind the service: tests set its position, permission and failures, and read its
    // counters.
    platform::FakeLocationProvider& gps() { return *t.platform().location; }

    // Lets exceptions through, so the failure tests can expect them from this call too.
    QString startLive(base::Millis duration = 15min) {
        return await(LocationService::instance().startLiveLocation(chatId, duration));
    }

    // The newest environment is the current one: `t`, the member's desktop under test.
    TestEnvironment bob;
    // Both this and `t` are built from `bob` and share his backend; a stop written here can
    // therefore reach `t`.
    TestEnvironment otherDevice{bob};
    TestEnvironment t{bob};
    QString me;
    QString chatId;
};

// Checks that one call writes the message and the chat's summary together, and leaves no timer
// behind.
TEST_F(LocationTest, APinIsOneMessageWithTheChatSummary) {
    const QString id = await(
        LocationService::instance().sendStaticLocation(chatId, Position{18.5204, 73.8567, 12.5}));
    const Fields m = message(id);
    // Comparing the full list of keys also rules out extra fields: a pin that carried liveEndsAt
    // would fail here.
    EXPECT_EQ(QStringList(m.keys()),
              (QStringList{"body", "createdAt", "isDeleted", "latitude", "locationAccuracyMeters",
                           "longitude", "senderId", "starredBy", "type"}));
    EXPECT_EQ(m.value("type").toString(), QStringLiteral("location"));
    EXPECT_EQ(m.value("body").toString(), QStringLiteral("📍 Location"));
    EXPECT_EQ(m.value("latitude"), Value(18.5204));
    EXPECT_EQ(m.value("longitude"), Value(73.8567));
    EXPECT_EQ(m.value("locationAccuracyMeters"), Value(12.5));
    EXPECT_EQ(m.value("senderId").toString(), me);
    // Exact equality works because the test's clock stands still unless it is advanced.
    EXPECT_EQ(m.value("createdAt"), Value(t.clock().now()));
    const Fields summary = chat();
    EXPECT_EQ(summary.value("lastMessageBody").toString(), QStringLiteral("📍 Location"));
    EXPECT_EQ(summary.value("lastMessageAt"), m.value("createdAt"));
    EXPECT_EQ(summary.value("lastSenderId").toString(), me);
    EXPECT_FALSE(LocationService::instance().isUpdating(id));
}

// Follows one live location through its whole life: the first write, a tick on the boundary, a
// failed read, the last tick and the silence afterwards.
TEST_F(LocationTest, ALiveLocationFollowsTheMemberEveryTenSecondsUntilItsEnd) {
    // Must be set before the start, which reads the position at once for the first write.
    gps().setPosition(Position{12.0, 77.0, 20.0});
    const base::DateTime started = t.clock().now();
    const QString id = startLive(15min);
    Fields m = message(id);
    EXPECT_EQ(m.value("body").toString(), QStringLiteral("📍 Live location"));
    EXPECT_EQ(chat().value("lastMessageBody").toString(), QStringLiteral("📍 Live location"));
    EXPECT_EQ(m.value("createdAt"), Value(started));
    EXPECT_EQ(m.value("liveEndsAt"), Value(started + 15min));
    // The field appears with the first tick, so its absence tells a fresh location from an updated
    // one.
    EXPECT_FALSE(m.contains(QStringLiteral("updatedAt")));
    EXPECT_EQ(gps().positionReads(), 1);

    gps().setPosition(Position{12.001, 77.002, 8.0});
    // Stops one millisecond short of the tick: 9999 ms changes nothing, and 1 ms more makes
    // exactly 10 s.
    t.advance(9999ms);
    EXPECT_EQ(message(id).value("latitude"), Value(12.0));
    t.advance(1ms);
    m = message(id);
    EXPECT_EQ(m.value("latitude"), Value(12.001));
    EXPECT_EQ(m.value("longitude"), Value(77.002));
    EXPECT_EQ(m.value("locationAccuracyMeters"), Value(8.0));
    EXPECT_EQ(m.value("updatedAt").kind(), Value::Kind::Timestamp);
    EXPECT_EQ(gps().positionReads(), 2);

    // A read that fails is logged; the next tick tries again.
    base::LogCapture log;
    // Stays in force for later reads until an empty pointer clears it below.
    gps().setPositionFailure(
        std::make_exception_ptr(platform::UnavailableError(QStringLiteral("no fix"))));
    t.advance(10s);
    EXPECT_TRUE(log.contains(QStringLiteral("[live-location] pump update failed: no fix")));
    gps().setPositionFailure({});
    // One failed read must not end the updates.
    EXPECT_TRUE(LocationService::instance().isUpdating(id));

    // Ticks at 10 s … 900 s update; the first tick after the end stops without a write.
    t.advance(880s);
    // One read at the start, one at 10 s, the failed one at 20 s, which counts too, and 88 from 30
    // s to 900 s: 1 + 1 + 1 + 88 = 91. The tick at exactly 900 s still updates.
    EXPECT_EQ(gps().positionReads(), 91);
    const Fields atEnd = message(id);
    // Reaches 910 s, the first tick past the end. It must notice the end before reading the GPS,
    // or the count would become 92.
    t.advance(10s);
    EXPECT_EQ(gps().positionReads(), 91);
    EXPECT_FALSE(LocationService::instance().isUpdating(id));
    EXPECT_EQ(message(id), atEnd);
    // Running out is not a stop: the message keeps only liveEndsAt, and liveStoppedAt is left for
    // a stop by the member.
    EXPECT_FALSE(atEnd.contains(QStringLiteral("liveStoppedAt")));
    t.advance(60s);
    EXPECT_EQ(gps().positionReads(), 91);
}

// Covers the explicit stop, and that calling it on a location already stopped is allowed.
TEST_F(LocationTest, StoppingWritesTheStopAndEndsTheUpdates) {
    const QString id = startLive();
    // Lets one tick pass, so the stop ends a timer that has already been at work.
    t.advance(10s);
    LocationService& service = LocationService::instance();
    await(service.stopLiveLocation(chatId, id));
    EXPECT_FALSE(service.isUpdating(id));
    const Value firstStop = message(id).value("liveStoppedAt");
    EXPECT_EQ(firstStop.kind(), Value::Kind::Timestamp);
    // Taken after the stop; six more ticks would fit in the next 60 s and none may read.
    const int reads = gps().positionReads();
    t.advance(60s);
    EXPECT_EQ(gps().positionReads(), reads);

    await(service.stopLiveLocation(chatId, id));  // again: the stop is written again
    const Value secondStop = message(id).value("liveStoppedAt");
    EXPECT_EQ(secondStop.kind(), Value::Kind::Timestamp);
    // The clock moved 60 s between the two stops, so a second call that wrote nothing would leave
    // the values equal.
    EXPECT_FALSE(secondStop == firstStop);
}

// The three ways a live location ends without a stop in this process.
TEST_F(LocationTest, UpdatesEndWhenStoppedElsewhereDeletedOrSignedOut) {
    const struct {
        const char* name;
        std::function<void(LocationTest&, const QString&)> end;
    } cases[] = {
        {"stopped on the member's other device",
         [](LocationTest& f, const QString& id) {
             // Calls the service of the other device. The service of `t`, which holds the timer,
             // is not told directly and has to learn of the stop from the shared data.
             auto scope = f.otherDevice.scope();
             await(LocationService::instance().stopLiveLocation(f.chatId, id));
         }},
        {"deleted for everyone",
         [](LocationTest& f, const QString& id) {
             await(ChatsRepo::instance().softDelete(f.chatId, id));
         }},
        {"removed with the chat's messages",
         [](LocationTest& f, const QString& id) {
             await(f.t.admin()
                       .doc(QStringLiteral("chats/%1/messages/%2").arg(f.chatId, id))
                       .remove());
         }},
        {"signed out", [](LocationTest& f, const QString&) { f.t.signOut(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Signs in again after a case that signed out, so the cases can stand in any order.
        if (!t.backend().auth().currentUser()) t.signIn(QString::fromLatin1(kMyPhone));
        const QString id = startLive();
        t.advance(10s);
        // Without this, a location that never started would satisfy the checks below.
        ASSERT_TRUE(LocationService::instance().isUpdating(id));
        c.end(*this, id);
        // Lets the change reach the service before it is asked.
        pump();
        EXPECT_FALSE(LocationService::instance().isUpdating(id));
        // The counter runs on across the cases, so each compares with its own starting value.
        const int reads = gps().positionReads();
        const Fields after = message(id);
        t.advance(30s);
        EXPECT_EQ(gps().positionReads(), reads);
        // Three ticks would fall in those 30 s. Equality shows that none wrote, nor brought a
        // removed message back.
        EXPECT_EQ(message(id), after);
    }
}

// A request is made only from `denied`. The row for deniedForever would turn into whileInUse if
// the service asked anyway, so the result gives a needless request away as well as the counter.
TEST_F(LocationTest, PermissionIsAskedOnlyWhenDeniedAndNotForEver) {
    const struct {
        LocationPermission now;
        // What the fake reports once it has been asked; unused where no request is expected.
        LocationPermission afterRequest;
        LocationPermission expected;
        int requests;
    } cases[] = {
        {LocationPermission::denied, LocationPermission::whileInUse, LocationPermission::whileInUse,
         1},
        {LocationPermission::denied, LocationPermission::denied, LocationPermission::denied, 1},
        {LocationPermission::deniedForever, LocationPermission::whileInUse,
         LocationPermission::deniedForever, 0},
        {LocationPermission::always, LocationPermission::denied, LocationPermission::always, 0},
    };
    for (const auto& c : cases) {
        gps().setPermission(c.now, c.afterRequest);
        const int before = gps().requestCount();
        EXPECT_EQ(await(LocationService::instance().ensurePermission()), c.expected);
        EXPECT_EQ(gps().requestCount() - before, c.requests);
    }
}

// Two preconditions, each with the check that no message document is left behind.
TEST_F(LocationTest, WithTheServiceOffOrNobodySignedInNothingIsWritten) {
    LocationService& service = LocationService::instance();
    // Counts as admin, so the number can be read while nobody is signed in.
    const auto messages = [&] {
        return int(
            await(t.admin().collection(QStringLiteral("chats/%1/messages").arg(chatId)).get())
                .size());
    };
    gps().setServiceEnabled(false);
    EXPECT_THROW(await(service.ensurePermission()), platform::LocationServiceDisabledError);
    // The service switch is looked at before the permission: the member is not asked while
    // location is off.
    EXPECT_EQ(gps().requestCount(), 0);
    EXPECT_THROW(startLive(), platform::LocationServiceDisabledError);
    EXPECT_EQ(messages(), 0);

    // Switched on again so that the failures below can come only from the lack of a user.
    gps().setServiceEnabled(true);
    t.signOut();
    for (const auto& send : std::initializer_list<std::function<void()>>{
             [&] {
                 await(service.sendStaticLocation(chatId, Position{1, 2, 3.0}));
             },
             [&] { startLive(); }}) {
        // Written out instead of EXPECT_THROW because the message is checked too; another type of
        // exception would escape and fail the test.
        try {
            send();
            ADD_FAILURE() << "sent without a user";
        } catch (const base::StateError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Not signed in"));
        }
    }
    EXPECT_EQ(messages(), 0);
}

// The timer may begin only once the message exists, or ticks would go on for a location nobody can
// see.
TEST_F(LocationTest, ALiveLocationWhoseFirstWriteFailsStartsNoTimer) {
    EXPECT_THROW(
        await(LocationService::instance().startLiveLocation(QStringLiteral("no-such-chat"), 15min)),
        backend::BackendError);
    // Compared with itself later instead of with 0, because the position may already have been
    // read before the write failed.
    const int reads = gps().positionReads();
    t.advance(30s);
    EXPECT_EQ(gps().positionReads(), reads);
}

}  // namespace
