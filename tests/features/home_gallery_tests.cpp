// Pictures of home, each tab, light and dark, for looking at; not a check. Run with
//   QT_QPA_PLATFORM=offscreen features_tests --gtest_also_run_disabled_tests
//       --gtest_filter='HomeGallery.*' (ZELQO_SHOTS names the folder; /tmp/shell-shots else)
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

#include "base/clock.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/meetings_repo.h"
#include "features/home/home_screen.h"
#include "features/home/tabs/meetings_tab.h"
#include "home_support.h"
#include "testing/wait.h"
#include "theme/app_theme.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"

using testing_support::await;

namespace {

// The theme, with page transitions still off (a theme brings its own timings).
void applyTheme(const ThemeData& theme) {
    AppTheme::apply(theme);
    ui::Style style = ui::Style::current();
    style.transitionMs = 0;
    ui::Style::setCurrent(style);
}

QString shotsFolder() {
    const QString folder = qEnvironmentVariable("ZELQO_SHOTS", QStringLiteral("/tmp/shell-shots"));
    QDir().mkpath(folder);
    return folder;
}

const std::pair<QString, ThemeData> kThemes[] = {{QStringLiteral("light"), AppTheme::light()},
                                                 {QStringLiteral("dark"), AppTheme::dark()}};

class HomeGallery : public home_testing::HomeTest {};

}  // namespace

TEST_F(HomeGallery, DISABLED_Tabs) {
    const QString folder = shotsFolder();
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
    for (const auto& [name, theme] : kThemes) {
        auto s = t.scope();
        applyTheme(theme);
        for (int tab = 0; tab < 4; ++tab) {
            HomeScreen* home = openHome(QSize(1000, 700), QStringLiteral("/home?tab=%1").arg(tab));
            ASSERT_NE(home, nullptr);
            settle();
            testing_support::pump(20);
            home->window()->grab().save(folder +
                                        QStringLiteral("/home-%1-%2.png").arg(tab).arg(name));
        }
    }
    applyTheme(AppTheme::light());
}

// The Meetings tab scrolled to its end under the floating button and bar, with a snack bar
// up, narrow and wide.
TEST_F(HomeGallery, DISABLED_FloatingButtonClearance) {
    const QString folder = shotsFolder();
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
        home->window()->grab().save(folder +
                                    QStringLiteral("/home-meetings-end-%1.png").arg(size.width()));
        ui::SnackBarHost::of(home).clear();
        t.advance(ui::SnackBarHost::kGap);  // the next bar comes in after the gap
        settle();
    }
}
