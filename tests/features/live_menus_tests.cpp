// Menus over screens that rebuild as the meeting lives: the host sheet's row menu, the waiting
// room's and the meeting page's "Admit ▾". Each is opened, a live change rebuilds the screen
// under it (the anchor button is deleted), and the menu is still whole: it closes, or its item
// still does its work. Also the flows that once corrupted the heap, kept as they were found.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include "backend/local/local_backend.h"
#include "backend/local/local_functions.h"
#include "base/async.h"
#include "core/calls/call_room_service.h"
#include "core/firestore/meetings_repo.h"
#include "core/navigation/route_paths.h"
#include "features/calls/start_call_route_args.h"
#include "features/meetings/meeting_join_screen.h"
#include "features/meetings/meeting_join_state.h"
#include "features/meetings/pending_requests_panel.h"
#include "features/room/call_room_factory.h"
#include "features/room/host_control_sheet.h"
#include "features/room/start_call_screen.h"
#include "features/room/start_call_screen_state.h"
#include "features/room/waiting_room_sheet.h"
#include "features/room/waiting_room_state.h"
#include "media_room/fake_room.h"
#include "routes/app_router.h"
#include "testing/test_environment.h"
#include "testing/wait.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/overlay.h"

using testing_support::await;
using testing_support::TestEnvironment;
using testing_support::waitUntil;

namespace {

// Lets queued work and deferred deletes run, as the event loop would between two inputs.
void settleLiveMenus() {
    // Work run in one round can post more work or more deletes, so several rounds are made.
    // Deferred deletes are sent by hand because processing events outside a running event loop
    // does not deliver them.
    for (int i = 0; i < 4; ++i) {
        testing_support::pump();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Null when no popup is open, and also when the open popup is not a menu.
QMenu* openPopupMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Clicks the item of `menu` that reads `text`, as the pointer would.
bool chooseItem(QMenu* menu, const QString& text) {
    // Returns false when no item has exactly this text, so a renamed item fails the caller's
    // assertion.
    for (QAction* a : menu->actions()) {
        if (a->text() != text) continue;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        return true;
    }
    return false;
}

// Skips hidden buttons, as a page covered by another may hold one with the same tip. Null when
// none is found, which lets callers poll it until the button appears.
QAbstractButton* buttonWithTip(QWidget* root, const QString& tip) {
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (b->toolTip() == tip && b->isVisible()) return b;
    }
    return nullptr;
}

// Stands in for the function that hands out call tokens. It is a free coroutine with no captures,
// so its frame depends on no lambda that might be gone before it finishes.
QCoro::Task<backend::Fields> meetingToken() {
    co_return backend::Fields{{QStringLiteral("token"), QStringLiteral("tok")},
                              {QStringLiteral("url"), QStringLiteral("ws://127.0.0.1:1")},
                              {QStringLiteral("isMeeting"), true},
                              {QStringLiteral("role"), QStringLiteral("host")},
                              {QStringLiteral("mode"), QStringLiteral("interactive")}};
}

// A host with a meeting, an invited guest, and two strangers who have to ask to be let in. The
// four environments see the same data, so a request sent as one of them turns up in the screens
// the host has open in `nav`.
class LiveMenus : public ::testing::Test {
protected:
    LiveMenus() {
        // The sign-ins come first because the meeting below needs the guest's uid as an invitee.
        hostUid = host.signIn(QStringLiteral("+15550000001"));
        guestUid = guest.signIn(QStringLiteral("+15550000002"));
        strangerUid = stranger.signIn(QStringLiteral("+15550000003"));
        lateUid = late.signIn(QStringLiteral("+15550000004"));
        auto s = host.scope();
        NewMeeting options;
        options.title = QStringLiteral("Grand rounds");
        // Only the guest is invited, which leaves the other two users free to send join requests.
        options.inviteeIds = {guestUid};
        meeting = await(MeetingsRepo::instance().create(options));
        // Screens that start a call ask this factory for their room and get a fake one, already
        // carrying the host as its local participant.
        host.env().provide<CallRoomFactory>(std::make_shared<CallRoomFactory>([this] {
            auto made = std::make_unique<media_room::FakeRoom>();
            made->setLocal(hostUid, QStringLiteral("Host"));
            // The pointer is taken before ownership moves to the caller. `room` is a QPointer and
            // turns null when that owner deletes the room.
            room = made.get();
            return std::unique_ptr<media_room::Room>(std::move(made));
        }));
        host.backend().localFunctions().registerFunction(
            QStringLiteral("getCallToken"),
            [](backend::local::FunctionContext, backend::Fields) { return meetingToken(); });
        nav.resize(900, 760);
        nav.show();
    }
    // Pops the pages and lets their deferred deletes run while the host's scope is open and the
    // members still exist, so no page is torn down after the environment it works with.
    ~LiveMenus() override {
        auto s = host.scope();
        nav.popUntilFirst();
        settleLiveMenus();
    }

    // Sends the request as `who`, in a scope nested in whatever the test holds. The write is done
    // on return, but the host's screens hear of it later, so tests wait for their state to change.
    void requestJoin(TestEnvironment& who, const QString& name) {
        auto s = who.scope();
        await(MeetingsRepo::instance().requestJoin(meeting.id, name, QString()));
    }
    // Reads the meeting afresh, since `meeting` stays as it was at creation. The result is
    // dereferenced unchecked, so the meeting must exist.
    FsMeeting current() {
        auto s = host.scope();
        return *await(MeetingsRepo::instance().get(meeting.id));
    }
    // A blank page for a sheet to open over.
    QWidget* page() {
        auto* page = new QWidget;
        (void)nav.pushPage(page);
        return page;
    }

    // The host is declared first because the other three are built from it. `nav` is declared last
    // and so is destroyed first, before the environments its pages use.
    TestEnvironment host;
    TestEnvironment guest{host};
    TestEnvironment stranger{host};
    TestEnvironment late{host};
    QString hostUid, guestUid, strangerUid, lateUid;
    FsMeeting meeting;
    QPointer<media_room::FakeRoom> room;
    ui::Navigator nav;
};

}  // namespace

TEST_F(LiveMenus, TheHostSheetRowMenuOutlivesSomeoneJoiningAndStillActs) {
    // The sheet is given its room directly, so this test makes its own and leaves the fixture's
    // factory unused.
    media_room::FakeRoom live;
    live.setLocal(hostUid, QStringLiteral("Host"));
    await(live.connectToRoom(QStringLiteral("ws://room"), QStringLiteral("token")));
    live.addRemote({guestUid, QStringLiteral("Guest"), {}});
    auto s = host.scope();
    // Runs detached, since the test has to go on working while the sheet is open.
    base::runDetached(HostControlSheet::open(page(), meeting.id, &live, QStringLiteral("host")),
                      QStringLiteral("[test] host sheet "));
    // Guarded pointers, here and for the menu, become null on deletion. That is how the tests can
    // tell that a button was rebuilt or a menu has gone.
    QPointer<QAbstractButton> more;
    ASSERT_TRUE(waitUntil([&] { return (more = buttonWithTip(&nav, QStringLiteral("More"))); }));
    more->click();
    QPointer<QMenu> menu = openPopupMenu();
    ASSERT_TRUE(menu);

    // Someone joins: the sheet rebuilds every row, the button the menu hangs from with them.
    live.addRemote({strangerUid, QStringLiteral("Stranger"), {}});
    settleLiveMenus();
    // Proves that the row was really replaced. If the old button had survived, the menu staying
    // open would show nothing.
    EXPECT_TRUE(more.isNull());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());

    ASSERT_TRUE(chooseItem(menu, QStringLiteral("Promote to speaker")));
    settleLiveMenus();
    EXPECT_TRUE(menu.isNull());
    // The promotion is written asynchronously, so the stored meeting is polled until the guest is
    // among its speakers.
    EXPECT_TRUE(waitUntil([&] { return current().speakerIds.contains(guestUid); }));
}

TEST_F(LiveMenus, TheWaitingRoomAdmitMenuOutlivesANewRequestAndClosesWithTheSheet) {
    // Sent before the sheet opens, so the first Admit button found belongs to this request.
    requestJoin(stranger, QStringLiteral("Dr Stranger"));
    auto s = host.scope();
    base::runDetached(WaitingRoomSheet::open(page(), meeting.id, {}), QStringLiteral("[test] "));
    QPointer<QAbstractButton> admit;
    ASSERT_TRUE(waitUntil([&] { return (admit = buttonWithTip(&nav, QStringLiteral("Admit"))); }));
    auto* sheet = nav.findChild<WaitingRoomSheet*>();
    ASSERT_NE(sheet, nullptr);
    admit->click();
    QPointer<QMenu> menu = openPopupMenu();
    ASSERT_TRUE(menu);

    requestJoin(late, QStringLiteral("Dr Late"));
    // Waits for the sheet's data to hold both requests; the settling after it lets the rows be
    // rebuilt from that data.
    ASSERT_TRUE(waitUntil([&] { return sheet->state()->lines().size() == 2; }));
    settleLiveMenus();
    EXPECT_TRUE(admit.isNull());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());

    // Closing the sheet closes the menu that belongs to its work.
    nav.topOverlay()->close();
    // Ends the closing animation by hand instead of waiting it out. The top overlay is looked up
    // again each round because it may have gone in the last one, and 40 rounds bound the loop
    // should the menu stay.
    for (int i = 0; i < 40 && menu; ++i) {
        if (ui::Overlay* top = nav.topOverlay()) top->finishAnimation();
        settleLiveMenus();
    }
    EXPECT_TRUE(menu.isNull());
    // A menu that closes with its sheet must not count as a choice: the stranger is still outside.
    EXPECT_FALSE(current().memberIds.contains(strangerUid));
}

TEST_F(LiveMenus, TheMeetingPageAdmitMenuOutlivesANewRequestAndAdmitsItsOwn) {
    requestJoin(stranger, QStringLiteral("Dr Stranger"));
    auto s = host.scope();
    auto* lobby = new MeetingJoinScreen(meeting.id);
    (void)nav.pushPage(lobby);
    QPointer<QAbstractButton> admit;
    ASSERT_TRUE(waitUntil([&] {
        return (admit = lobby->pendingPanel()->findChild<QAbstractButton*>(
                    QStringLiteral("admit_request")));
    }));
    admit->click();
    QPointer<QMenu> menu = openPopupMenu();
    ASSERT_TRUE(menu);

    requestJoin(late, QStringLiteral("Dr Late"));
    ASSERT_TRUE(waitUntil([&] { return lobby->state().pendingRequests().size() == 2; }));
    settleLiveMenus();
    EXPECT_TRUE(admit.isNull());
    ASSERT_TRUE(menu);

    // The menu was opened for the stranger before the second request came, so the choice must
    // still apply to the stranger and not to whoever now has a row there.
    ASSERT_TRUE(chooseItem(menu, QStringLiteral("Admit as speaker / guest")));
    ASSERT_TRUE(waitUntil([&] { return lobby->state().pendingRequests().size() == 1; }));
    settleLiveMenus();
    // The request left over is the later one, which shows that the right person was admitted.
    EXPECT_EQ(lobby->state().pendingRequests().first().uid, lateUid);
    EXPECT_TRUE(current().guestIds.contains(strangerUid));
    EXPECT_FALSE(current().memberIds.contains(lateUid));
}

// The host opens the meeting's page, starts the meeting from it, collapses the room back to
// the page with the room's own button, and admits the requests that arrive there: one from the
// "Admit ▾" menu, then, the panel rebuilt, the next.
TEST_F(LiveMenus, AdmittingFromTheMeetingPageAfterCollapsingTheRoom) {
    auto s = host.scope();
    // This flow moves by location, as the program does, so the navigator needs the real router to
    // turn locations into pages.
    nav.setResolver([](const QString& location, const QVariant& extra) -> std::optional<ui::Route> {
        return AppRouter::instance().resolve(location, extra);
    });
    nav.push(route_paths::meetingJoin(meeting.id));
    settleLiveMenus();
    auto* lobby = qobject_cast<MeetingJoinScreen*>(nav.topPage());
    ASSERT_NE(lobby, nullptr);
    QPointer<QAbstractButton> start;
    // The button is looked up again on each try, as the page may rebuild while the meeting loads.
    // Its text is checked too, so the click comes only once the page offers to start the meeting.
    ASSERT_TRUE(waitUntil([&] {
        start = lobby->findChild<QAbstractButton*>(QStringLiteral("lobby_join"));
        return start && start->isEnabled() && start->text() == QLatin1String("Start meeting");
    }));
    start->click();
    StartCallScreen* screen = nullptr;
    // Three things must hold: the call page is on top, its session has finished connecting, and
    // the factory has made the room.
    ASSERT_TRUE(waitUntil([&] {
        screen = qobject_cast<StartCallScreen*>(nav.topPage());
        return screen && !screen->state().session().connecting() && room;
    }));
    QAbstractButton* collapse = buttonWithTip(screen, QStringLiteral("Collapse"));
    ASSERT_NE(collapse, nullptr);
    collapse->click();
    // Compares pointers: the same lobby page has to come back, not a new one for the same meeting.
    ASSERT_TRUE(waitUntil([&] { return nav.topPage() == lobby; }));
    settleLiveMenus();

    requestJoin(stranger, QStringLiteral("Dr Stranger"));
    QPointer<QAbstractButton> admit;
    ASSERT_TRUE(waitUntil([&] {
        return (admit = lobby->pendingPanel()->findChild<QAbstractButton*>(
                    QStringLiteral("admit_request")));
    }));
    // Lets any rebuild still pending run before the click, so the menu is not opened from a button
    // about to be replaced.
    settleLiveMenus();
    admit->click();
    QPointer<QMenu> menu = openPopupMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(chooseItem(menu, QStringLiteral("Admit as attendee")));
    ASSERT_TRUE(waitUntil([&] { return lobby->state().pendingRequests().isEmpty(); }));
    settleLiveMenus();
    // Admitting as attendee adds to the members and not to the guests; the second request below
    // takes the other choice and lands in the guests.
    EXPECT_TRUE(current().memberIds.contains(strangerUid));
    EXPECT_FALSE(current().guestIds.contains(strangerUid));

    requestJoin(late, QStringLiteral("Dr Late"));
    // The panel was rebuilt when it emptied, so the button is fetched anew, and the state must
    // hold exactly the one new request.
    ASSERT_TRUE(waitUntil([&] {
        admit = lobby->pendingPanel()->findChild<QAbstractButton*>(QStringLiteral("admit_request"));
        return admit && lobby->state().pendingRequests().size() == 1;
    }));
    settleLiveMenus();
    admit->click();
    menu = openPopupMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(chooseItem(menu, QStringLiteral("Admit as speaker / guest")));
    ASSERT_TRUE(waitUntil([&] { return lobby->state().pendingRequests().isEmpty(); }));
    settleLiveMenus();
    EXPECT_TRUE(current().guestIds.contains(lateUid));
}
