// Pictures of home, each tab, light and dark, for looking at; not a check. Run with
//   QT_QPA_PLATFORM=offscreen features_tests --gtest_also_run_disabled_tests
//       --gtest_filter='HomeGallery.*' (ZELQO_SHOTS names the folder; /tmp/shell-shots else)
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include "backend/firestore.h"
#include "base/async.h"
#include "base/clock.h"
#include "core/firestore/calls_repo.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/meetings_repo.h"
#include "features/home/home_screen.h"
#include "features/home/tabs/cancel_meeting_sheet.h"
#include "features/home/tabs/chat_list_model.h"
#include "features/home/tabs/chats_tab.h"
#include "features/home/tabs/meetings_tab.h"
#include "features/meetings/scheduled_meeting_bar.h"
#include "home_support.h"
#include "testing/shots.h"
#include "testing/wait.h"
#include "ui/bottom_sheet.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

using testing_support::await;

namespace {

// Adds nothing to the home fixture; its own name lets a filter pick out the pictures. The tests
// share one pattern: fill the backend, open home at a given size, let it settle, then save the
// window. Assertions only guard the pointers used on the way.
class HomeGallery : public home_testing::HomeTest {};

}  // namespace

TEST_F(HomeGallery, DISABLED_Tabs) {
    const testing_support::Shots shots(QStringLiteral("/tmp/shell-shots"));
    bob();
    // The lambda is called on the spot so that t's scope closes again before bob's is opened
    // below.
    const QString chatId = [&] {
        auto s = t.scope();
        return await(ChatsRepo::instance().createOrGetDirect(bobUid())).id;
    }();
    {
        // A message from bob gives the chat list something to show, a second after the chat was
        // created.
        t.advance(base::Millis(1000));
        auto s = bob().scope();
        await(ChatsRepo::instance().sendText(
            chatId, QStringLiteral("Morning! Bed 12 is back from theatre.")));
    }
    testing_support::forEachTheme([&](const QString& theme) {
        // The scope is opened anew for each theme. A failed ASSERT in here returns from this
        // lambda only, so it ends the current theme and not the whole test.
        auto s = t.scope();
        for (int tab = 0; tab < 4; ++tab) {
            // A width of 1000 is above the 720-pixel switch, so these pictures show the wide
            // layout with its rail.
            HomeScreen* home = openHome(QSize(1000, 700), QStringLiteral("/home?tab=%1").arg(tab));
            ASSERT_NE(home, nullptr);
            settle();
            testing_support::pump(20);
            shots.save(QStringLiteral("home-%1-%2").arg(tab).arg(theme), home->window());
        }
    });
}

// The Meetings tab scrolled to its end under the floating button and bar, with a snack bar
// up, narrow and wide.
TEST_F(HomeGallery, DISABLED_FloatingButtonClearance) {
    const testing_support::Shots shots(QStringLiteral("/tmp/shell-shots"));
    {
        auto s = t.scope();
        const base::DateTime now = base::Clock::instance().now();
        // Nine meetings, starting one to nine hours from now, make the list long enough to scroll.
        for (int i = 0; i < 9; ++i) {
            NewMeeting options;
            options.title = QStringLiteral("Ward rounds %1").arg(i + 1);
            // The qint64 is needed: one hour is already 3,600,000,000 microseconds, more than a
            // 32-bit int holds, and the ninth meeting lies at 32,400,000,000.
            options.start = now + base::Micros(qint64(i + 1) * 3600 * 1000000);
            await(MeetingsRepo::instance().create(options));
        }
    }
    // 420 gives the narrow layout and 1000 the wide one. The width is also the only part of the
    // file name that changes, so two sizes of equal width would overwrite each other.
    for (const QSize size : {QSize(420, 760), QSize(1000, 700)}) {
        HomeScreen* home = openHome(size, QStringLiteral("/home?tab=3"));
        ASSERT_NE(home, nullptr);
        testing_support::pump(20);
        settle();
        auto* scroll = home->meetingsTab()->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        // The scroll bar's maximum is only right once the tab has been laid out with its meetings,
        // so this has to follow the pump and settle above.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        ui::SnackBarHost::of(home).showMessage(QStringLiteral("Link copied to clipboard"));
        settle();
        testing_support::pump(20);
        shots.save(QStringLiteral("home-meetings-end-%1").arg(size.width()), home->window());
        // The message is taken down before the next size, so that the wide picture shows its own
        // bar and not the one left from the narrow run.
        ui::SnackBarHost::of(home).clear();
        t.advance(ui::SnackBarHost::kGap);  // the next bar comes in after the gap
        settle();
    }
}

// The call log with each way a call went: declined by me, declined by the other side, rung
// out, and answered with its length.
TEST_F(HomeGallery, DISABLED_CallLogOutcomes) {
    const testing_support::Shots shots(QStringLiteral("/tmp/shell-shots"));
    bob();
    // Rings from the side whose scope is passed in and returns the call's id. The minute added
    // before each call keeps the entries apart in time, so their order in the log is fixed.
    const auto ringFrom = [&](testing_support::TestEnvironment& who, const QString& to,
                              CallType type) {
        t.advance(base::Millis(60000));
        auto s = who.scope();
        return await(CallsRepo::instance().ring(to, type)).callId;
    };
    const QString declinedByMe = ringFrom(bob(), me, CallType::Video);
    {
        auto s = t.scope();
        await(CallsRepo::instance().reject(declinedByMe));
    }
    const QString declinedByBob = ringFrom(t, bobUid(), CallType::Audio);
    {
        auto s = bob().scope();
        await(CallsRepo::instance().reject(declinedByBob));
    }
    const QString rangOut = ringFrom(t, bobUid(), CallType::Audio);
    {
        auto s = t.scope();
        // Nobody acts on this call, so its status is written straight into the document through
        // the admin access instead of through CallsRepo.
        await(t.admin().doc(QStringLiteral("calls/") + rangOut).update({{"status", "missed"}}));
    }
    const QString answered = ringFrom(t, bobUid(), CallType::Video);
    {
        auto s = bob().scope();
        await(CallsRepo::instance().answer(answered));
    }
    {
        // Media flowed from a few seconds after the answer: the call has a length.
        auto s = t.scope();
        // connectedAt is set three seconds ahead of the clock. The clock then moves on 245 seconds
        // before the call is ended, which leaves 242 seconds, or 4:02, between the two.
        const base::DateTime flowed = base::Clock::instance().now() + base::Micros(3000000);
        await(t.admin().doc(QStringLiteral("calls/") + answered).update({{"connectedAt", flowed}}));
    }
    t.advance(base::Millis(245000));
    {
        auto s = bob().scope();
        await(CallsRepo::instance().end(answered));
    }
    // Five more minutes pass, so that even the last call lies in the past when the log is drawn.
    t.advance(base::Millis(300000));
    testing_support::forEachTheme([&](const QString& theme) {
        auto s = t.scope();
        // The phone-sized window, and one as narrow as a list pane.
        for (const int width : {420, 360}) {
            HomeScreen* home = openHome(QSize(width, 760), QStringLiteral("/home?tab=2"));
            ASSERT_NE(home, nullptr);
            settle();
            testing_support::pump(30);
            // The 420-pixel picture carries only the theme in its name; the 360-pixel one adds its
            // width, so the two do not overwrite each other.
            shots.save(width == 420
                           ? QStringLiteral("home-calls-outcomes-%1").arg(theme)
                           : QStringLiteral("home-calls-outcomes-%1-%2").arg(width).arg(theme),
                       home->window());
        }
    });
}

// The host's meetings as tiles (a cancelled webinar among them), narrow and as wide as a list
// pane; the cancel sheet with the scheduled meeting's bar up; and that bar over a chat open in
// the wide layout.
TEST_F(HomeGallery, DISABLED_MeetingTilesTheCancelSheetAndTheScheduledBar) {
    const testing_support::Shots shots(QStringLiteral("/tmp/shell-shots"));
    bob();
    const QString chatId = [&] {
        auto s = t.scope();
        return await(ChatsRepo::instance().createOrGetDirect(bobUid())).id;
    }();
    {
        t.advance(base::Millis(1000));
        auto s = bob().scope();
        await(ChatsRepo::instance().sendText(chatId, QStringLiteral("See you at the board.")));
    }
    // Declared outside the block because the meeting is needed again for the scheduled bar and the
    // cancel sheet in each theme.
    FsMeeting scheduled;
    {
        auto s = t.scope();
        const base::DateTime now = base::Clock::instance().now();
        NewMeeting webinar;
        webinar.title = QStringLiteral("Weekly tumour board");
        webinar.mode = FsMeetingMode::Webinar;
        webinar.start = now + base::Micros(qint64(2) * 3600 * 1000000);
        const FsMeeting board = await(MeetingsRepo::instance().create(webinar));
        // Cancelled with a reason right after creation, so the list holds a cancelled webinar
        // beside the meeting that still stands.
        await(MeetingsRepo::instance().cancel(board.id, QStringLiteral("Theatre overran")));
        NewMeeting rounds;
        rounds.title = QStringLiteral("Neuro case review");
        rounds.start = now + base::Micros(qint64(5) * 3600 * 1000000);
        scheduled = await(MeetingsRepo::instance().create(rounds));
    }
    testing_support::forEachTheme([&](const QString& theme) {
        auto s = t.scope();
        for (const int width : {420, 360}) {
            HomeScreen* home = openHome(QSize(width, 760), QStringLiteral("/home?tab=3"));
            ASSERT_NE(home, nullptr);
            settle();
            testing_support::pump(20);
            shots.save(QStringLiteral("home-meeting-tiles-%1-%2").arg(width).arg(theme),
                       home->window());
        }

        // The loop above ended at 360 pixels, so home is opened again at 420 for the sheet.
        HomeScreen* home = openHome(QSize(420, 760), QStringLiteral("/home?tab=3"));
        // The bar is put on the navigator rather than on the home page, so it can stay up when
        // home is opened again in the wide layout further down.
        ScheduledMeetingBar::show(*nav, scheduled);
        // ask() finishes only when the sheet is answered, so it runs detached while the test goes
        // on to take the picture. The lambda captures nothing: parameters are kept in the
        // coroutine's frame, whereas captures would die with the temporary lambda. The QPointer
        // turns null if the page is destroyed first.
        base::runDetached(
            [](QPointer<HomeScreen> page, FsMeeting m) -> QCoro::Task<> {
                if (page) (void)co_await CancelMeetingSheet::ask(page, m, nullptr);
            }(home, scheduled),
            QStringLiteral("[gallery] cancel sheet "));
        settle();
        testing_support::pump(40);
        // Jumps to the end of the sheet's animation, so the picture does not depend on how far it
        // had moved.
        if (auto* sheet = qobject_cast<ui::BottomSheet*>(topOverlay())) sheet->finishAnimation();
        settle();
        shots.save(QStringLiteral("cancel-sheet-%1").arg(theme), home->window());
        nav->pop();
        settle();

        home = openHome(QSize(1000, 700), QStringLiteral("/home"));
        ChatListModel& model = home->chatsTab()->listModel();
        // Row 1 is activated next, so the list must hold at least two rows by then; the chats
        // arrive asynchronously.
        waitFor([&] { return model.rowCount() > 1; });
        home->chatsTab()->activateRow(1);
        settle();
        testing_support::pump(40);
        shots.save(QStringLiteral("scheduled-bar-wide-%1").arg(theme), home->window());
        // The bar is cleared and the gap let pass, so the next theme starts without it and can
        // show its own at once.
        nav->snackBars().clear();
        t.advance(ui::SnackBarHost::kGap);
        settle();
    });
}
