// The home screen's state and frame: the requested tab, the search and its shortcuts, the
// 720-pixel layout switch with the rail, bar, drawer and detail pane, the selections, the
// floating buttons and where the menu, drawer and rail lead.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "features/home/detail_placeholder.h"
#include "features/home/documents_page.h"
#include "features/home/home_app_bar.h"
#include "features/home/home_drawer.h"
#include "features/home/home_rail.h"
#include "features/home/home_screen.h"
#include "features/home/home_state.h"
#include "features/home/list_entry_button.h"
#include "features/home/tabs/calls_tab.h"
#include "features/home/tabs/chats_tab.h"
#include "features/home/tabs/meetings_tab.h"
#include "features/home_support.h"
#include "features/meetings/meeting_join_screen.h"
#include "features/meetings/meeting_join_state.h"
#include "theme/app_theme.h"
#include "ui/drawer.h"
#include "ui/drawer_edge_swipe.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "widgets/liquid_glass_nav.h"

namespace {

using home_testing::HomeTest;

// The two sizes lie one pixel either side of the layout switch: 719 is still narrow, 720 is
// already wide.
constexpr QSize kNarrow(719, 760);
constexpr QSize kWide(720, 760);

using home_testing::screenOf;

// Goes through both ways a request can arrive: the constructor, and setRequestedTab() on a state
// already in use. Both follow the same rule as tabFor().
TEST(HomeStateRules, TheRequestedTabMustLieBetweenZeroAndThree) {
    const struct {
        std::optional<int> requested;
        // 0 to 3 are taken as they are. 4 and -1, one step outside on either side, and a missing
        // value all give tab 0.
        int tab;
    } cases[] = {{3, 3}, {0, 0}, {2, 2}, {4, 0}, {-1, 0}, {std::nullopt, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(HomeState::tabFor(c.requested), c.tab);
        EXPECT_EQ(HomeState(c.requested).currentTab(), c.tab);
    }
    HomeState state(2);
    state.setRequestedTab(1);
    EXPECT_EQ(state.currentTab(), 1);
    // A request out of range does not leave the current tab alone: from tab 1, a request for 7
    // moves to tab 0.
    state.setRequestedTab(7);
    EXPECT_EQ(state.currentTab(), 0);
}

// Follows the search through opening, typing and closing. The search belongs to the Chats tab, so
// opening it changes the tab, and there is no floating button while it is open.
TEST(HomeStateRules, SearchOpensOnChatsAndClosesEmpty) {
    HomeState state(2);
    state.openSearch();
    EXPECT_EQ(state.currentTab(), HomeState::Chats);
    EXPECT_TRUE(state.isSearchOpen());
    EXPECT_FALSE(state.fab().has_value());

    state.setSearchText(QStringLiteral("  "));
    EXPECT_TRUE(state.searchQuery().isEmpty());  // blanks alone are no search
    EXPECT_TRUE(state.chatFilter().isEmpty());
    // The query is trimmed at both ends, so "  ann " searches for "ann", and the chat list's
    // filter follows the query.
    state.setSearchText(QStringLiteral("  ann "));
    EXPECT_EQ(state.searchQuery(), QStringLiteral("ann"));
    EXPECT_EQ(state.chatFilter(), QStringLiteral("ann"));

    // Closing also drops the text; otherwise the chat list would stay filtered with no search
    // field to show why.
    state.closeSearch();
    EXPECT_FALSE(state.isSearchOpen());
    EXPECT_TRUE(state.searchText().isEmpty());
    EXPECT_TRUE(state.chatFilter().isEmpty());

    // A tab tap closes the search, also a tap on the tab already shown.
    state.openSearch();
    state.setSearchText(QStringLiteral("x"));
    state.selectTab(HomeState::Chats);
    EXPECT_FALSE(state.isSearchOpen());
    EXPECT_EQ(state.currentTab(), HomeState::Chats);
}

// Checks both sides of the switch, and that the choices made in the wide layout are still there
// after a spell in the narrow one.
TEST(HomeStateRules, TheLayoutSwitchesAt720AndSelectionsSurviveIt) {
    HomeState state;
    state.setWidth(719);
    EXPECT_FALSE(state.isWide());
    EXPECT_TRUE(state.showsBottomBar());
    EXPECT_TRUE(state.drawerEnabled());
    // In the narrow layout selectChat() only tells the caller to push a route and stores nothing,
    // so the chat does not turn up in the detail pane when the window is widened later.
    EXPECT_EQ(state.selectChat("c1", "Ann", "online"), HomeState::ChatOpening::PushRoute);
    EXPECT_FALSE(state.selectedChat().has_value());

    state.setWidth(720);
    EXPECT_TRUE(state.isWide());
    EXPECT_TRUE(state.showsRail());
    EXPECT_FALSE(state.showsBottomBar());
    EXPECT_FALSE(state.drawerEnabled());
    // The same call at 720 stores the chat and answers DetailPane: the caller then has no route to
    // push.
    EXPECT_EQ(state.selectChat("c1", "Ann", "online"), HomeState::ChatOpening::DetailPane);
    // Chat, call peer and meeting are kept separately, so choosing one does not clear the others.
    state.selectCallPeer("bob");
    state.selectMeeting("m1");

    state.selectTab(HomeState::Status);
    EXPECT_FALSE(state.showsDetailPane());  // the Status tab has none
    // Goes down to 500, changes the tab there and comes back at 1200. The pane returns and all
    // three selections are unchanged, since neither a new width nor a new tab clears them.
    state.setWidth(500);
    state.selectTab(HomeState::Chats);
    state.setWidth(1200);
    EXPECT_TRUE(state.showsDetailPane());
    EXPECT_EQ(state.selectedChat(), (HomeState::SelectedChat{"c1", "Ann", "online"}));
    EXPECT_EQ(state.selectedCallPeer(), QStringLiteral("bob"));
    EXPECT_EQ(state.selectedMeeting(), QStringLiteral("m1"));
}

// The tags must differ from tab to tab: the button on screen carries the tag as its object name,
// and the widget tests tell the buttons apart by it.
TEST(HomeStateRules, EachTabHasItsOwnFloatingButton) {
    EXPECT_EQ(HomeState::fabTag(HomeState::fabForTab(0)), QStringLiteral("fab-chats"));
    EXPECT_EQ(HomeState::fabTag(HomeState::fabForTab(1)), QStringLiteral("fab-status"));
    EXPECT_EQ(HomeState::fabTag(HomeState::fabForTab(2)), QStringLiteral("fab-calls"));
    EXPECT_EQ(HomeState::fabTag(HomeState::fabForTab(3)), QStringLiteral("fab-meetings"));
}

// Adds nothing to the home fixture; these tests work on the real page inside the navigator, where
// the ones above use a bare HomeState. They act through the page or its state, let it settle and
// then read the widgets and the route stack.
class HomeScreenTest : public HomeTest {};

TEST_F(HomeScreenTest, TheTabQueryPicksTheTabAndAGoHomeReachesTheSamePage) {
    HomeScreen* home = openHome(kNarrow, QStringLiteral("/home?tab=3"));
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->state().currentTab(), 3);
    EXPECT_EQ(home->bottomBar()->currentIndex(), 3);

    // The settings hub's bar goes home with the tapped tab: the same page comes back.
    nav->push(QStringLiteral("/settings"));
    // Going to a location that is already in the stack drops the pages above it and keeps the page
    // itself, so the pointer stays the same and only the tab changes.
    nav->go(QStringLiteral("/home?tab=2"));
    settle();
    EXPECT_EQ(patterns(), QStringList{QStringLiteral("/home")});
    EXPECT_EQ(nav->topPage(), home);
    EXPECT_EQ(home->state().currentTab(), 2);
    // Without a tab in the query the page does not stay on tab 2 but returns to tab 0.
    nav->go(QStringLiteral("/home"));
    settle();
    EXPECT_EQ(home->state().currentTab(), 0);

    for (const char* location : {"/home?tab=4", "/home?tab=-1"}) {
        // Leaving for "/" first takes home out of the stack. Otherwise the next open would reach
        // the existing page, and the tab would not come from a newly built one.
        nav->go(QStringLiteral("/"));
        settle();
        HomeScreen* fresh = openHome(kNarrow, QString::fromLatin1(location));
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(fresh->state().currentTab(), 0) << location;
    }
}

// The same call, onSelectChat(), has two outcomes depending on the width: a pushed route with the
// chat's id and title, or a page in the detail pane while the route stack stays at home.
TEST_F(HomeScreenTest, ATappedChatIsPushedWhenNarrowAndShownBesideTheListWhenWide) {
    HomeScreen* home = openHome(kNarrow);
    ASSERT_NE(home, nullptr);
    home->onSelectChat(QStringLiteral("c1"), QStringLiteral("Ann"), QStringLiteral("online"));
    settle();
    EXPECT_EQ(patterns(), (QStringList{QStringLiteral("/home"), QStringLiteral("/chat")}));
    auto* chat = qobject_cast<ChatScreen*>(nav->topPage());
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->state().args().chatId, QStringLiteral("c1"));
    EXPECT_EQ(chat->state().args().title, QStringLiteral("Ann"));
    nav->pop();
    settle();

    // The pushed chat has been popped again, so the wide half starts from home alone and a
    // leftover route cannot pass for a new one.
    nav->resize(kWide);
    home->resize(kWide);
    settle();
    home->onSelectChat(QStringLiteral("c1"), QStringLiteral("Ann"), QStringLiteral("online"));
    settle();
    EXPECT_EQ(patterns(), QStringList{QStringLiteral("/home")});
    EXPECT_EQ(screenOf(home->detailContent()), QStringLiteral("chat_screen"));
    // The pointer is kept so that the checks below can tell the same page from a new one with
    // equal content.
    QWidget* shown = home->detailContent();

    // Calls and back: the same chat is shown again, not built anew.
    home->state().selectTab(HomeState::Calls);
    settle();
    // No call peer has been selected, so the pane falls back to the placeholder, with the text for
    // tab 2. The chat page is only put aside, not destroyed.
    EXPECT_EQ(home->detailContent(), home->detailPlaceholder());
    EXPECT_EQ(home->detailPlaceholder()->text(), DetailPlaceholder::textForTab(2));
    home->state().selectTab(HomeState::Chats);
    settle();
    EXPECT_EQ(home->detailContent(), shown);

    // Another chat builds a new page.
    home->onSelectChat(QStringLiteral("c2"), QStringLiteral("Bob"), QString());
    settle();
    EXPECT_NE(home->detailContent(), shown);
    auto* other = qobject_cast<ChatScreen*>(home->detailContent());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->state().args().chatId, QStringLiteral("c2"));
    // A chat in the pane is not a route that gets popped, and its arguments leave
    // deleteIfEmptyOnPop off.
    EXPECT_FALSE(other->state().args().deleteIfEmptyOnPop);
}

// The rules beside the rail and the detail pane are the theme's solid divider colour in both
// themes (a translucent one piles up over its last paint into a bright line in dark mode).
TEST_F(HomeScreenTest, PaneDividersPaintTheThemesSolidDividerColour) {
    for (const ThemeData& theme : {AppTheme::light(), AppTheme::dark()}) {
        SCOPED_TRACE(theme.dark ? "dark" : "light");
        // The theme is applied before home is opened, so the dividers are built and painted with
        // its colours.
        AppTheme::apply(theme);
        // At 1100 pixels on the Chats tab both the rail and the detail pane are shown, which
        // accounts for exactly two dividers.
        HomeScreen* home = openHome(QSize(1100, 720));
        ASSERT_NE(home, nullptr);
        settle();
        const QList<QWidget*> rules = home->findChildren<QWidget*>(QStringLiteral("pane_divider"));
        ASSERT_EQ(rules.size(), 2);
        for (QWidget* rule : rules) {
            ASSERT_TRUE(rule->isVisible());
            // Takes one pixel at half height in the first column of the divider. The comparison
            // includes alpha, so a translucent colour fails even if its red, green and blue match.
            const QColor shown = rule->grab().toImage().pixelColor(0, rule->height() / 2);
            EXPECT_EQ(shown, theme.colors.divider) << shown.name(QColor::HexArgb).toStdString();
        }
    }
    // Theme and style sheet belong to the whole application, so they are set back here; the tests
    // that run afterwards would otherwise inherit the dark theme.
    AppTheme::apply(AppTheme::light());
    qApp->setStyleSheet(QString());
}

// Takes one page through narrow, wide and narrow again. The tab must survive each change, while
// the parts around it are swapped.
TEST_F(HomeScreenTest, WideningSwapsTheBarAndDrawerForTheRailAndKeepsTheTab) {
    HomeScreen* home = openHome(kNarrow, QStringLiteral("/home?tab=2"));
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->bottomBar()->isVisible());
    EXPECT_FALSE(home->rail()->isVisible());
    EXPECT_FALSE(home->detailPane()->isVisible());
    EXPECT_TRUE(home->drawerEdge()->isVisible());
    // The drawer is left open on purpose before the window is widened, to check that the change of
    // layout closes it.
    home->openDrawer();
    settle();
    ASSERT_NE(qobject_cast<ui::Drawer*>(topOverlay()), nullptr);

    // Only the navigator is resized; the page takes its new size from it and switches the layout
    // by itself.
    nav->resize(QSize(1100, 720));
    settle();
    EXPECT_EQ(home->state().currentTab(), 2);
    EXPECT_FALSE(home->bottomBar()->isVisible());
    EXPECT_TRUE(home->rail()->isVisible());
    EXPECT_TRUE(home->detailPane()->isVisible());
    EXPECT_FALSE(home->drawerEdge()->isVisible());
    EXPECT_EQ(topOverlay(), nullptr);  // the open drawer went with the narrow layout
    EXPECT_EQ(home->rail()->currentIndex(), 2);
    // With a detail pane beside it the list has a fixed width, whatever the window measures.
    // Without one, as on the Status tab below, it grows beyond that.
    EXPECT_EQ(home->tabStack()->width(), HomeScreen::kListPaneWidth);
    home->openDrawer();
    settle();
    EXPECT_EQ(topOverlay(), nullptr);  // there is no drawer in the wide layout

    // The Status tab takes the whole width beside the rail, with no detail pane.
    home->state().selectTab(HomeState::Status);
    settle();
    EXPECT_FALSE(home->detailPane()->isVisible());
    EXPECT_GT(home->tabStack()->width(), HomeScreen::kListPaneWidth);

    // Narrowed while on Status, so the tab kept is 1 this time and not the one the page was opened
    // with.
    nav->resize(QSize(600, 720));
    settle();
    EXPECT_EQ(home->state().currentTab(), 1);
    EXPECT_TRUE(home->bottomBar()->isVisible());
    EXPECT_FALSE(home->rail()->isVisible());
}

// Drives the search by keys and buttons and checks the widgets, from a start on the Calls tab so
// that the move to Chats shows.
TEST_F(HomeScreenTest, ControlFOpensTheSearchOnChatsAndEscapeClosesIt) {
    HomeScreen* home = openHome(kNarrow, QStringLiteral("/home?tab=2"));
    ASSERT_NE(home, nullptr);
    home->activateWindow();
    home->setFocus();
    // The shortcut is sent to the page itself and not to a text field, so it has to work without
    // the search field having the focus.
    QTest::keyClick(home, Qt::Key_F, Qt::ControlModifier);
    settle();
    EXPECT_EQ(home->state().currentTab(), 0);
    EXPECT_TRUE(home->state().isSearchOpen());
    EXPECT_TRUE(home->searchBar()->isVisible());
    EXPECT_FALSE(home->fab()->isVisible());

    QTest::keyClicks(home->searchBar()->field(), QStringLiteral("  "));
    settle();
    // Blanks alone count as no search, so there is no cross to clear them and the chat list stays
    // unfiltered.
    EXPECT_FALSE(home->searchBar()->clearButton()->isVisible());
    EXPECT_TRUE(home->chatsTab()->filter().isEmpty());
    // The two blanks are still in the field, which now holds "  ann"; the filter is "ann" because
    // the text is trimmed.
    QTest::keyClicks(home->searchBar()->field(), QStringLiteral("ann"));
    settle();
    EXPECT_TRUE(home->searchBar()->clearButton()->isVisible());
    EXPECT_EQ(home->chatsTab()->filter(), QStringLiteral("ann"));

    // The cross empties the field and keeps the search open.
    home->searchBar()->clearButton()->click();
    settle();
    EXPECT_TRUE(home->state().isSearchOpen());
    EXPECT_TRUE(home->searchBar()->field()->text().isEmpty());

    QTest::keyClicks(home->searchBar()->field(), QStringLiteral("bob"));
    // Escape goes to the field, where the focus is while typing. It closes the search with text
    // still in it, and that text must not stay behind as a filter.
    QTest::keyClick(home->searchBar()->field(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(home->state().isSearchOpen());
    EXPECT_TRUE(home->appBar()->isVisible());
    EXPECT_TRUE(home->chatsTab()->filter().isEmpty());
    EXPECT_TRUE(home->fab()->isVisible());

    // Meta + F opens it as well; the back arrow closes it.
    QTest::keyClick(home, Qt::Key_F, Qt::MetaModifier);
    settle();
    EXPECT_TRUE(home->state().isSearchOpen());
    home->searchBar()->backButton()->click();
    settle();
    EXPECT_FALSE(home->state().isSearchOpen());
    // Escape without a search does nothing.
    QTest::keyClick(home, Qt::Key_Escape);
    settle();
    EXPECT_EQ(patterns(), QStringList{QStringLiteral("/home")});
}

TEST_F(HomeScreenTest, FloatingButtonsLeadToTheirPages) {
    HomeScreen* home = openHome(kNarrow);
    ASSERT_NE(home, nullptr);
    // Each row ties a tab to the object name of its button and to the screen that a click on it
    // opens.
    const struct {
        int tab;
        const char* tag;
        const char* screen;
    } cases[] = {{0, "fab-chats", "new_chat_picker"},
                 {1, "fab-status", "StatusComposeScreen"},
                 {2, "fab-calls", "new_call_picker"},
                 {3, "fab-meetings", "schedule_meeting_screen"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        home->state().selectTab(c.tab);
        settle();
        // fab() is asked again for each tab, because both its name and its target depend on the
        // tab.
        EXPECT_EQ(home->fab()->objectName(), QString::fromLatin1(c.tag));
        QTest::mouseClick(home->fab(), Qt::LeftButton);
        settle();
        EXPECT_EQ(screenOf(nav->topPage()), QString::fromLatin1(c.screen));
        // Back to home, so that the next row can change the tab and click on the same page.
        nav->pop();
        settle();
    }
}

// The same pages can be reached in several ways. The menu values are tried directly first, then
// the real overflow menu, the drawer, the bottom bar and, after widening, the rail.
TEST_F(HomeScreenTest, TheMenuTheDrawerAndTheRailOpenTheirPages) {
    HomeScreen* home = openHome(kNarrow);
    ASSERT_NE(home, nullptr);
    // These are the values onMenuChoice() takes. There is one more than the overflow menu lists:
    // "announcements" is not among its entries.
    const struct {
        const char* value;
        const char* screen;
    } menu[] = {{"profile", "ProfileScreen"},
                {"docs", "documents_page"},
                {"newGroup", "new_group_screen"},
                {"meeting", "schedule_meeting_screen"},
                {"starred", "starred_messages_screen"},
                {"settings", "settings_screen"},
                {"announcements", "announcements_screen"},
                {"linkDevice", "link_device_scanner_screen"}};
    for (const auto& c : menu) {
        SCOPED_TRACE(c.value);
        home->onMenuChoice(QString::fromLatin1(c.value));
        settle();
        EXPECT_EQ(screenOf(nav->topPage()), QString::fromLatin1(c.screen));
        // A depth of 2 means the page was pushed on top of home, so one pop leads back to it.
        EXPECT_EQ(nav->depth(), 2);
        nav->pop();
        settle();
    }
    EXPECT_EQ(home->state().currentTab(), 0);

    // The overflow menu lists its seven entries in order (the scanner too: the wide layout has
    // no drawer).
    home->showOverflowMenu();
    settle();
    ASSERT_NE(home->overflowMenu(), nullptr);
    QStringList values;
    // The entries are compared by the value stored in each action, so the check does not depend on
    // the wording of their labels.
    for (QAction* a : home->overflowMenu()->actions()) values.append(a->data().toString());
    EXPECT_EQ(values, (QStringList{"profile", "docs", "newGroup", "meeting", "starred",
                                   "linkDevice", "settings"}));
    // Index 1 is "docs" in the order just checked. Triggering the action goes the whole way from
    // the menu to the page, which the direct calls above leave out.
    home->overflowMenu()->actions().at(1)->trigger();
    settle();
    ASSERT_NE(qobject_cast<DocumentsPage*>(nav->topPage()), nullptr);
    nav->pop();
    settle();

    // A drawer entry closes the drawer before it navigates.
    home->openDrawer();
    settle();
    auto* drawer = qobject_cast<ui::Drawer*>(topOverlay());
    ASSERT_NE(drawer, nullptr);
    auto* content = qobject_cast<HomeDrawer*>(drawer->content());
    ASSERT_NE(content, nullptr);
    content->entry(QStringLiteral("docs"))->click();
    settle();
    EXPECT_EQ(topOverlay(), nullptr);
    EXPECT_NE(qobject_cast<DocumentsPage*>(nav->topPage()), nullptr);
    nav->pop();
    settle();

    // The rail's buttons in the wide layout; the bar's "You" in the narrow one.
    home->bottomBar()->findChild<QWidget*>(QStringLiteral("nav_profile"));
    QWidget* you = home->bottomBar()->findChild<QWidget*>(QStringLiteral("nav_profile"));
    ASSERT_NE(you, nullptr);
    // The click goes to the middle of the entry. Note the target: "nav_profile" in the bottom bar
    // leads to /settings, whereas the rail has one button for the profile and another for the
    // settings.
    QTest::mouseClick(you, Qt::LeftButton, {}, you->rect().center());
    settle();
    EXPECT_EQ(patterns(), (QStringList{"/home", "/settings"}));
    nav->pop();
    // The navigator is back at home before it is widened, since the rail is part of the home page.
    nav->resize(kWide);
    settle();
    home->rail()->profileButton()->click();
    settle();
    EXPECT_EQ(patterns(), (QStringList{"/home", "/profile"}));
    nav->pop();
    home->rail()->settingsButton()->click();
    settle();
    EXPECT_EQ(patterns(), (QStringList{"/home", "/settings"}));
}

TEST_F(HomeScreenTest, TheDrawerTitlesTheMemberFromTheirRecord) {
    // Display name and phone number are left empty so that only the username remains for the
    // title. The record is written before home is opened.
    writeUser(me, {{"phoneE164", ""}, {"username", "alice"}, {"displayName", ""}});
    HomeScreen* home = openHome(kNarrow);
    ASSERT_NE(home, nullptr);
    home->openDrawer();
    settle();
    auto* drawer = qobject_cast<HomeDrawer*>(qobject_cast<ui::Drawer*>(topOverlay())->content());
    // The record arrives asynchronously, so the texts are read only once the drawer reports it as
    // loaded.
    ASSERT_TRUE(waitFor([&] { return drawer->isLoaded(); }));
    EXPECT_EQ(drawer->profileTitle(), QStringLiteral("@alice"));
    EXPECT_EQ(drawer->profileSubtitle(), QStringLiteral("@alice"));
    // The letter is the first character of the title as shown, so for "@alice" it is the at sign
    // and not the "a".
    EXPECT_EQ(drawer->profileLetter(), QStringLiteral("@"));
    drawer->profileTile()->click();
    settle();
    EXPECT_EQ(topOverlay(), nullptr);
    EXPECT_EQ(patterns(), (QStringList{"/home", "/profile"}));
}

// A meeting opened in the wide layout becomes the selection and fills the detail pane, with no new
// route. In the narrow layout it is pushed as a page.
TEST_F(HomeScreenTest, TheCallsAndMeetingsTabsSelectIntoTheDetailPaneOnlyWhenWide) {
    HomeScreen* home = openHome(kWide, QStringLiteral("/home?tab=3"));
    ASSERT_NE(home, nullptr);
    home->meetingsTab()->openMeeting(QStringLiteral("m1"));
    settle();
    EXPECT_EQ(patterns(), QStringList{QStringLiteral("/home")});
    EXPECT_EQ(home->state().selectedMeeting(), QStringLiteral("m1"));
    EXPECT_EQ(screenOf(home->detailContent()), QStringLiteral("meeting_join_screen"));
    EXPECT_EQ(qobject_cast<MeetingJoinScreen*>(home->detailContent())->state().meetingId(),
              QStringLiteral("m1"));

    nav->resize(kNarrow);
    settle();
    home->meetingsTab()->openMeeting(QStringLiteral("m2"));
    settle();
    EXPECT_EQ(patterns(), (QStringList{"/home", "/m/:id"}));
    // The pushed meeting m2 did not replace the selection, so m1 is still the one kept for the
    // detail pane.
    EXPECT_EQ(home->state().selectedMeeting(), QStringLiteral("m1"));
}

}  // namespace
