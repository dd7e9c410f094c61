#pragma once

#include <QPointer>
#include <QString>
#include <optional>

#include "features/home/home_pages.h"
#include "features/home/home_state.h"
#include "ui/page.h"

class CallsTab;
class ChatsTab;
class DetailPlaceholder;
class HomeAppBar;
class HomeDrawer;
class HomeFab;
class HomeRail;
class HomeSearchBar;
class HomeServices;
class LiquidGlassBottomNav;
class MeetingsTab;
class MyChatsFeed;
class QMenu;
class QStackedWidget;
class StatusTab;

namespace ui {
class DrawerEdgeSwipe;
}

// The page of "/home": four tabs (Chats, Status, Calls, Meetings). Below 720 pixels of width
// one tab at a time with the floating bottom bar and the side drawer; from 720 on the rail,
// a list pane of 360 pixels and a detail pane with the selected chat, call peer or meeting.
// It hosts the chat search (Ctrl+F), the tab's floating button and the offline banner, and
// starts the media auto-saver and the session watcher when it opens.
class HomeScreen final : public ui::Page {
    Q_OBJECT
public:
    static constexpr int kListPaneWidth = 360;

    HomeScreen(const ui::RouteArgs& args, HomePages pages, QWidget* parent = nullptr);
    ~HomeScreen() override;

    // The "tab" query of a "/home" location as an integer; none when absent or not one.
    [[nodiscard]] static std::optional<int> requestedTab(const ui::RouteArgs& args);

    [[nodiscard]] HomeState& state() const { return *state_; }
    [[nodiscard]] ChatsTab* chatsTab() const { return chats_; }
    [[nodiscard]] StatusTab* statusTab() const { return status_; }
    [[nodiscard]] CallsTab* callsTab() const { return calls_; }
    [[nodiscard]] MeetingsTab* meetingsTab() const { return meetings_; }
    [[nodiscard]] HomeAppBar* appBar() const { return appBar_; }
    [[nodiscard]] HomeSearchBar* searchBar() const { return searchBar_; }
    [[nodiscard]] HomeRail* rail() const { return rail_; }
    [[nodiscard]] LiquidGlassBottomNav* bottomBar() const { return bottomBar_; }
    [[nodiscard]] QWidget* fab() const;
    [[nodiscard]] QWidget* detailPane() const;
    // The page in the detail pane now, or the placeholder.
    [[nodiscard]] QWidget* detailContent() const;
    [[nodiscard]] DetailPlaceholder* detailPlaceholder() const { return placeholder_; }
    [[nodiscard]] QWidget* tabStack() const;
    [[nodiscard]] ui::DrawerEdgeSwipe* drawerEdge() const { return drawerEdge_; }
    [[nodiscard]] QMenu* overflowMenu() const { return menu_; }
    [[nodiscard]] QObject* incomingCallWatcher() const { return callWatcher_; }

    // The overflow menu's and the drawer's entries by value ("profile", "docs", "newGroup",
    // "meeting", "starred", "settings", "announcements", "linkDevice").
    void onMenuChoice(const QString& value);
    void showOverflowMenu();
    // Opens the drawer (the narrow layout's edge swipe does the same).
    void openDrawer();
    void onFab();
    // The chats tab's selection.
    void onSelectChat(const QString& chatId, const QString& title, const QString& subtitle);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildShortcuts();
    void layoutFrame();
    // The room the tabs keep after their last row for the floating button and bar.
    void applyBottomInsets();
    void syncTab();
    void syncSearch();
    void syncLayout();
    void syncDetail();
    void push(const QString& location, const QVariant& extra = {});
    void pushPage(QWidget* page, bool fullscreenDialog = false);
    [[nodiscard]] QWidget* makeDrawer();

    HomePages pages_;
    HomeServices& services_;
    HomeState* state_;
    // My chat list, listened once for the tabs and pages that show it.
    MyChatsFeed* chatsFeed_;
    HomeAppBar* appBar_;
    HomeSearchBar* searchBar_;
    QStackedWidget* bars_;
    QWidget* frame_;
    QWidget* bodyHost_;
    HomeRail* rail_;
    QWidget* railDivider_;
    QWidget* detailDivider_;
    QStackedWidget* tabs_;
    QStackedWidget* detail_;
    DetailPlaceholder* placeholder_;
    HomeFab* fab_;
    LiquidGlassBottomNav* bottomBar_;
    ui::DrawerEdgeSwipe* drawerEdge_;
    QMenu* menu_ = nullptr;
    QObject* callWatcher_ = nullptr;

    ChatsTab* chats_;
    StatusTab* status_;
    CallsTab* calls_;
    MeetingsTab* meetings_;

    // The detail pages kept per tab with the id they were built for.
    QPointer<QWidget> chatDetail_;
    QString chatDetailId_;
    QPointer<QWidget> peerDetail_;
    QString peerDetailId_;
    QPointer<QWidget> meetingDetail_;
    QString meetingDetailId_;
    bool focusedOnce_ = false;
};
