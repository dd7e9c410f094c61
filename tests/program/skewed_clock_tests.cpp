// Three desktops whose clocks disagree by twenty minutes, one of them the first to start (so
// that it starts the backend's server): each pairs as a new desktop, and all three stay in one
// meeting for as long as it runs; nobody is put out, the meeting is not ended, nobody's room
// access runs out. The backend decides on its own clock, whatever a desktop's says.
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <memory>

#include "program_driver.h"
#include "program_steps.h"

using namespace program;

namespace {

// How long the meeting runs: past the backend's sweep of expired admissions (a minute), its
// end of meetings nobody is in (two minutes' grace) and a room token's renewal (five minutes)
// in a full run; CI runs it past the first two.
int meetingSeconds() {
    const int asked = qEnvironmentVariableIntValue("ZELQO_SKEWED_MEETING_SECONDS");
    return asked > 0 ? asked : 200;
}

// What a member is told when the backend puts them out or ends the meeting under them.
const QStringList kPutOut{
    QStringLiteral("Removed from the room."), QStringLiteral("The room access ran out."),
    QStringLiteral("This meeting is over."), QStringLiteral("Calls aren't available right now"),
    QStringLiteral("You were removed from the meeting")};

// From home, the host starts an instant meeting with a passcode and is taken into its room;
// its link is the lobby's for its id.
void startInstantWithPasscode(const Instance& host, Store& store, PasscodeMeeting* meeting) {
    ASSERT_TRUE(host.clickWhenShown(withText(QStringLiteral("Meetings"))));
    ASSERT_TRUE(host.clickWhenShown(named(QStringLiteral("action_new_meeting"))));
    ASSERT_TRUE(host.scrollTo(named(QStringLiteral("passcode_switch"))));
    ASSERT_TRUE(host.clickWhenShown(named(QStringLiteral("passcode_switch"))));
    const std::optional<Widget> code = host.waitFor([](const Widget& w) {
        return w.name == QLatin1String("passcode_field") && !w.text.isEmpty();
    });
    ASSERT_TRUE(code) << "no passcode offered" << host.logTail().toStdString();
    ASSERT_TRUE(host.scrollTo(named(QStringLiteral("start_instant"))));
    ASSERT_TRUE(host.clickWhenShown(named(QStringLiteral("start_instant"))));
    ASSERT_TRUE(host.waitFor(named(QStringLiteral("call_room_view")), kMediaMs))
        << host.logTail().toStdString();
    QString id;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto live =
                store.query(store.db()
                                .collection(QStringLiteral("meetings"))
                                .whereEqualTo(QStringLiteral("status"), QStringLiteral("live")));
            if (!live.isEmpty()) id = live.first().id();
            return !id.isEmpty();
        },
        kScreenMs))
        << "no live meeting";
    *meeting = {kLinkHost + QStringLiteral("/m/") + id, code->text};
}

TEST(SkewedClocks, ThreeDesktopsTenMinutesApartPairAndStayInOneMeeting) {
    if (shiftedClockLibrary().isEmpty()) GTEST_SKIP() << "no shifted-clock library here";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    if (qEnvironmentVariableIsSet("ZELQO_PROGRAM_TEST_KEEP")) {
        root.setAutoRemove(false);
        std::fprintf(stderr, "skewed_clock_tests: kept in %s\n", qPrintable(root.path()));
    }
    const QString home = root.path() + QStringLiteral("/home");
    QDir().mkpath(home);
    Instance ahead(QStringLiteral("alice"), home, root.path(), QStringLiteral("+10m"));
    ASSERT_TRUE(ahead.waitFor(named(QStringLiteral("mac_link_code")), kScreenMs))
        << ahead.logTail().toStdString();
    Instance behind(QStringLiteral("bob"), home, root.path(), QStringLiteral("-10m"));
    Instance right(QStringLiteral("carol"), home, root.path());

    // New desktops under wrong clocks pair: the backend's sign-in tokens live by its clock.
    ASSERT_NO_FATAL_FAILURE(signUp(ahead, home, kAlice));
    ASSERT_NO_FATAL_FAILURE(signUp(behind, home, kBob));
    ASSERT_NO_FATAL_FAILURE(signUp(right, home, kCarol));

    // An instant meeting, live from its start (the backend ends a live meeting nobody is in).
    Store store(home);
    PasscodeMeeting meeting;
    ASSERT_NO_FATAL_FAILURE(startInstantWithPasscode(ahead, store, &meeting));
    ASSERT_NO_FATAL_FAILURE(joinWithPasscode(behind, meeting));
    ASSERT_NO_FATAL_FAILURE(joinWithPasscode(right, meeting));
    const QList<const Instance*> all{&ahead, &behind, &right};
    for (const Instance* app : all) {
        EXPECT_TRUE(waitUntil([&] { return movingPictures(*app) >= 2; }, kMediaMs))
            << app->label().toStdString() << " does not see both others"
            << app->logTail().toStdString();
    }
    ASSERT_FALSE(::testing::Test::HasFailure());

    // The meeting runs; every few seconds, everyone is still in it and told nothing.
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < qint64(meetingSeconds()) * 1000) {
        waitUntil([] { return false; }, 5000);
        for (const Instance* app : all) {
            ASSERT_TRUE(app->find(named(QStringLiteral("call_room_view"))).has_value())
                << app->label().toStdString() << " left the meeting after "
                << running.elapsed() / 1000 << " s" << app->logTail().toStdString();
            for (const QString& told : kPutOut) {
                ASSERT_FALSE(app->shows(told))
                    << app->label().toStdString() << " was told \"" << told.toStdString()
                    << "\" after " << running.elapsed() / 1000 << " s"
                    << app->logTail().toStdString();
            }
        }
    }
    // Still seeing each other at the end.
    for (const Instance* app : all) {
        EXPECT_TRUE(waitUntil([&] { return movingPictures(*app) >= 2; }, kMediaMs))
            << app->label().toStdString() << " no longer sees both others"
            << app->logTail().toStdString();
    }
    const auto live =
        store.query(store.db()
                        .collection(QStringLiteral("meetings"))
                        .whereEqualTo(QStringLiteral("status"), QStringLiteral("live")));
    EXPECT_EQ(live.size(), 1) << "the meeting is no longer live";
}

}  // namespace
