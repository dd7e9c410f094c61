#pragma once

#include <QObject>
#include <QString>
#include <optional>

// The home screen's state without widgets: the tab shown, the chat search, the three
// selections of the wide layout and the layout itself. Owned by the home screen; the tests
// drive it directly.
class HomeState final : public QObject {
    Q_OBJECT
public:
    static constexpr int kWideBreakpoint = 720;  // logical pixels
    static constexpr int kTabCount = 4;
    enum Tab { Chats = 0, Status = 1, Calls = 2, Meetings = 3 };

    struct SelectedChat final {
        QString chatId;
        QString title;
        QString subtitle;
        friend bool operator==(const SelectedChat&, const SelectedChat&) = default;
    };

    // What the floating action button of a tab does.
    enum class Fab { NewChat, StatusCompose, NewCall, ScheduleMeeting };

    // How a tapped chat opens.
    enum class ChatOpening { DetailPane, PushRoute };

    explicit HomeState(std::optional<int> requestedTab = std::nullopt, QObject* parent = nullptr);

    // The tab of a requested value: 0 to 3 as given, anything else (or none) 0.
    [[nodiscard]] static int tabFor(std::optional<int> requested);
    [[nodiscard]] static bool isWideWidth(int width) { return width >= kWideBreakpoint; }
    // The button of a tab, with its page-transition tag ("fab-chats", ...).
    [[nodiscard]] static Fab fabForTab(int tab);
    [[nodiscard]] static QString fabTag(Fab fab);

    [[nodiscard]] int currentTab() const { return currentTab_; }
    [[nodiscard]] bool isSearchOpen() const { return searchOpen_; }
    // The search text without surrounding white space.
    [[nodiscard]] const QString& searchQuery() const { return searchQuery_; }
    [[nodiscard]] const QString& searchText() const { return searchText_; }
    // What the chats tab filters with: the query while the search is open.
    [[nodiscard]] QString chatFilter() const { return searchOpen_ ? searchQuery_ : QString(); }

    [[nodiscard]] bool isWide() const { return wide_; }
    [[nodiscard]] bool showsRail() const { return wide_; }
    [[nodiscard]] bool showsBottomBar() const { return !wide_; }
    [[nodiscard]] bool drawerEnabled() const { return !wide_; }
    // The Status tab has no detail pane.
    [[nodiscard]] bool showsDetailPane() const { return wide_ && currentTab_ != Status; }
    [[nodiscard]] std::optional<Fab> fab() const;

    [[nodiscard]] const std::optional<SelectedChat>& selectedChat() const { return selectedChat_; }
    [[nodiscard]] const std::optional<QString>& selectedMeeting() const { return selectedMeeting_; }
    [[nodiscard]] const std::optional<QString>& selectedCallPeer() const {
        return selectedCallPeer_;
    }

    // A go to "/home" that reached this page again.
    void setRequestedTab(std::optional<int> requested);
    // The rail or the bottom bar: makes the tab current and closes an open search.
    void selectTab(int tab);
    void openSearch();
    void closeSearch();
    void setSearchText(const QString& text);
    void setWidth(int width);

    // A chat tapped in the chats tab.
    ChatOpening selectChat(const QString& chatId, const QString& title, const QString& subtitle);
    // The selected chat's page closed itself (a group deleted for everyone): no chat is selected.
    void deselectChat(const QString& chatId);
    // Selections made by the Calls and Meetings tabs in the wide layout.
    void selectCallPeer(const QString& uid);
    void selectMeeting(const QString& meetingId);

signals:
    void currentTabChanged(int tab);
    void searchChanged();
    void layoutChanged(bool wide);
    void selectionChanged();

private:
    void setTab(int tab);

    int currentTab_ = Chats;
    bool searchOpen_ = false;
    QString searchText_;
    QString searchQuery_;
    bool wide_ = false;
    std::optional<SelectedChat> selectedChat_;
    std::optional<QString> selectedMeeting_;
    std::optional<QString> selectedCallPeer_;
};
