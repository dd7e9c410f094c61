// The floating navigation bar and the scaffold that carries it under the settings hub.

#include <QAbstractButton>
#include <QTest>
#include <utility>

#include "app/shell_fixture.h"
#include "testing/wait.h"
#include "ui/navigator.h"
#include "ui/page.h"
#include "widgets/liquid_glass_nav.h"
#include "widgets/nav_user_source.h"
#include "widgets/persistent_nav_scaffold.h"

namespace {

using shell_testing::ShellTest;

// Stands in for the real user source with a fixed answer. An empty optional plays the case where
// no user is known.
class FakeNavUserSource final : public NavUserSource {
public:
    explicit FakeNavUserSource(std::optional<NavUser> user) : user_(std::move(user)) {}
    // The stored user is copied out through a const reference, so a second call gives the same
    // answer as the first.
    QCoro::Task<std::optional<NavUser>> currentUser() override { co_return std::as_const(user_); }

private:
    std::optional<NavUser> user_;
};

class NavTest : public ShellTest {
protected:
    // The search goes through all descendants of `root`, not only its direct children, and gives
    // null when none has the name.
    QWidget* item(QWidget* root, const QString& name) const {
        return root->findChild<QWidget*>(name);
    }
    // A failed assertion here ends only this helper; the calling test goes on. Since settle() also
    // runs deferred deletions, a page that the tap removes may be gone on return, so callers fetch
    // the top page again.
    void tap(QWidget* root, const QString& name) {
        QWidget* target = item(root, name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        settle();
    }
};

TEST_F(NavTest, TheBarSelectsOnlyTheCurrentTabAndReportsTaps) {
    QList<int> taps;
    int profileTaps = 0;
    // Index -1 stands for no current tab, so all four tabs must start unselected.
    LiquidGlassBottomNav bar(
        LiquidGlassBottomNav::homeTabs(), -1, [&](int i) { taps.append(i); },
        [&] { ++profileTaps; });
    bar.resize(400, LiquidGlassBottomNav::kBarHeight);
    bar.show();
    settle();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(
            item(&bar, QStringLiteral("nav_tab_%1").arg(i))->property("selected").toBool());

    bar.setCurrentIndex(2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(item(&bar, QStringLiteral("nav_tab_%1").arg(i))->property("selected").toBool(),
                  i == 2);

    // Taps arrive in order as tab indexes. The profile item has its own callback, so it adds
    // nothing to `taps`.
    tap(&bar, QStringLiteral("nav_tab_3"));
    tap(&bar, QStringLiteral("nav_tab_0"));
    tap(&bar, QStringLiteral("nav_profile"));
    EXPECT_EQ(taps, (QList<int>{3, 0}));
    EXPECT_EQ(profileTaps, 1);

    QStringList labels;
    for (const LiquidGlassTabSpec& tab : bar.tabs()) labels.append(tab.label);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Chats"), QStringLiteral("Status"),
                                   QStringLiteral("Calls"), QStringLiteral("Meetings")}));
}

TEST_F(NavTest, YouShowsTheFirstLetterOfTheNameOrUsername) {
    // The name wins over the username: "ada Rao" with "zed" gives "A". An empty name falls back to
    // "bob" and gives "B". A name of spaces counts as empty, and with no username either the
    // result is "?".
    const struct {
        std::optional<NavUser> user;
        const char* letter;
    } cases[] = {
        {NavUser{QStringLiteral("ada Rao"), QStringLiteral("zed"), {}}, "A"},
        {NavUser{QString(), QStringLiteral("bob"), {}}, "B"},
        {NavUser{QStringLiteral("  "), QString(), {}}, "?"},
        {std::nullopt, "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        EXPECT_EQ(NavUserSource::monogram(c.user), QString::fromLatin1(c.letter));
    }

    // The source is in place before the bar is built, and settle() runs the queued work before the
    // monogram is read.
    t.env().provide<NavUserSource>(
        std::make_shared<FakeNavUserSource>(NavUser{QStringLiteral("ada"), {}, {}}));
    LiquidGlassBottomNav bar(LiquidGlassBottomNav::homeTabs(), 0, {}, {});
    settle();
    EXPECT_EQ(item(&bar, QStringLiteral("nav_profile"))->property("monogram").toString(),
              QStringLiteral("A"));
}

TEST_F(NavTest, TabsOfTheSettingsHubGoHomeAndLeaveNothingBehind) {
    const struct {
        const char* item;
        const char* location;
    } cases[] = {{"nav_tab_0", "/home"},
                 {"nav_tab_1", "/home?tab=1"},
                 {"nav_tab_2", "/home?tab=2"},
                 {"nav_tab_3", "/home?tab=3"}};
    openNavigator();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // Each round starts from a stack of home with settings on top.
        nav->go(QStringLiteral("/home"));
        nav->push(QStringLiteral("/settings"));
        auto* scaffold = topPage()->findChild<PersistentNavScaffold*>();
        ASSERT_NE(scaffold, nullptr);
        // The hub is none of the four tabs, so its bar selects nothing.
        EXPECT_EQ(scaffold->bar()->currentIndex(), -1);
        tap(scaffold, QString::fromLatin1(c.item));
        // The tap must remove the settings page, not cover it with another home page.
        EXPECT_EQ(patterns(), QStringList{QStringLiteral("/home")});
        EXPECT_EQ(qobject_cast<ui::Page*>(topPage())->arguments().location,
                  QString::fromLatin1(c.location));
    }
}

TEST_F(NavTest, YouOnTheSettingsHubPushesAnotherOne) {
    openNavigator();
    nav->go(QStringLiteral("/settings"));
    QWidget* first = topPage();
    tap(first, QStringLiteral("nav_profile"));
    EXPECT_EQ(patterns(), (QStringList{QStringLiteral("/settings"), QStringLiteral("/settings")}));
    EXPECT_NE(topPage(), first);
}

TEST(NavPlacement, TheBarFloatsInsideTheEdges) {
    // A width of 400 less 12 on both sides leaves 376, and the bar ends 10 above the bottom edge.
    const QRect r = LiquidGlassBottomNav::placement(QSize(400, 800));
    EXPECT_EQ(r, QRect(12, 800 - 10 - LiquidGlassBottomNav::kBarHeight, 376,
                       LiquidGlassBottomNav::kBarHeight));
    // Tab 0 and the "no tab" index -1 both give the plain home path; only later tabs carry a
    // query.
    EXPECT_EQ(PersistentNavScaffold::homeLocationForTab(-1), QStringLiteral("/home"));
    EXPECT_EQ(PersistentNavScaffold::homeLocationForTab(0), QStringLiteral("/home"));
    EXPECT_EQ(PersistentNavScaffold::homeLocationForTab(2), QStringLiteral("/home?tab=2"));
}

}  // namespace
