// Pictures of home, each tab, light and dark, for looking at; not a check. Run with
//   QT_QPA_PLATFORM=offscreen features_tests --gtest_also_run_disabled_tests
//       --gtest_filter='HomeGallery.*' (ZELQO_SHOTS names the folder; /tmp/shell-shots else)
#include <QScrollArea>
#include <QScrollBar>

#include "backend/firestore.h"
#include "base/clock.h"
#include "core/firestore/calls_repo.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/meetings_repo.h"
#include "features/home/home_screen.h"
#include "features/home/tabs/meetings_tab.h"
#include "home_support.h"
#include "testing/shots.h"
#include "testing/wait.h"
#include "ui/snack_bar_host.h"

using testing_support::await;

namespace {

class HomeGallery : public home_testing::HomeTest {};

}  // namespace

TEST_F(HomeGallery, DISABLED_Tabs) {
    const testing_support::Shots shots(QStringLiteral("/tmp/shell-shots"));
    bob();
    const QString chatId = [&] {
        auto s = t.scope();
        return await(ChatsRepo::instance().createOrGetDirect(bobUid())).id;
    }();
    {
        t.advance(base::Millis(1000));
        auto s = bob().scope();
        await(ChatsRepo::instance().sendText(
            chatId, QStringLiteral("Morning! Bed 12 is back from theatre.")));
    }
    testing_support::forEachTheme([&](const QString& theme) {
        auto s = t.scope();
        for (int tab = 0; tab < 4; ++tab) {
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
        for (int i = 0; i < 9; ++i) {
            NewMeeting options;
            options.title = QStringLiteral("Ward rounds %1").arg(i + 1);
            options.start = now + base::Micros(qint64(i + 1) * 3600 * 1000000);
            await(MeetingsRepo::instance().create(options));
        }
    }
    for (const QSize size : {QSize(420, 760), QSize(1000, 700)}) {
        HomeScreen* home = openHome(size, QStringLiteral("/home?tab=3"));
        ASSERT_NE(home, nullptr);
        testing_support::pump(20);
        settle();
        auto* scroll = home->meetingsTab()->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        ui::SnackBarHost::of(home).showMessage(QStringLiteral("Link copied to clipboard"));
        settle();
        testing_support::pump(20);
        shots.save(QStringLiteral("home-meetings-end-%1").arg(size.width()), home->window());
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
        await(t.admin().doc(QStringLiteral("calls/") + rangOut).update({{"status", "missed"}}));
    }
    const QString answered = ringFrom(t, bobUid(), CallType::Video);
    {
        auto s = bob().scope();
        await(CallsRepo::instance().answer(answered));
    }
    t.advance(base::Millis(245000));
    {
        auto s = bob().scope();
        await(CallsRepo::instance().end(answered));
    }
    testing_support::forEachTheme([&](const QString& theme) {
        auto s = t.scope();
        HomeScreen* home = openHome(QSize(420, 760), QStringLiteral("/home?tab=2"));
        ASSERT_NE(home, nullptr);
        settle();
        testing_support::pump(30);
        shots.save(QStringLiteral("home-calls-outcomes-%1").arg(theme), home->window());
    });
}
