/*
 * Holds the home screen's tab, search, layout and selections, and signals a change only when a
 * stored value really differs, so repeating a call is harmless. Tab numbers from outside pass
 * through tabFor before they are stored. Search and tab are tied together: opening the search
 * moves to Chats, and picking a tab closes the search.
 */
#include "features/home/home_state.h"

HomeState::HomeState(std::optional<int> requestedTab, QObject* parent)
    : QObject(parent), currentTab_(tabFor(requestedTab)) {}

int HomeState::tabFor(std::optional<int> requested) {
    if (!requested || *requested < 0 || *requested >= kTabCount) return Chats;
    return *requested;
}

HomeState::Fab HomeState::fabForTab(int tab) {
    switch (tab) {
        case Status:
            return Fab::StatusCompose;
        case Calls:
            return Fab::NewCall;
        case Meetings:
            return Fab::ScheduleMeeting;
        default:
            return Fab::NewChat;
    }
}

QString HomeState::fabTag(Fab fab) {
    switch (fab) {
        case Fab::NewChat:
            return QStringLiteral("fab-chats");
        case Fab::StatusCompose:
            return QStringLiteral("fab-status");
        case Fab::NewCall:
            return QStringLiteral("fab-calls");
        case Fab::ScheduleMeeting:
            return QStringLiteral("fab-meetings");
    }
    return {};
}

std::optional<HomeState::Fab> HomeState::fab() const {
    if (searchOpen_) return std::nullopt;
    return fabForTab(currentTab_);
}

void HomeState::setTab(int tab) {
    if (tab == currentTab_) return;
    currentTab_ = tab;
    emit currentTabChanged(tab);
}

void HomeState::setRequestedTab(std::optional<int> requested) {
    setTab(tabFor(requested));
}

void HomeState::selectTab(int tab) {
    // The search closes before the tab moves, so a listener of currentTabChanged already finds the
    // filter empty.
    closeSearch();
    setTab(tabFor(tab));
}

void HomeState::openSearch() {
    setTab(Chats);
    if (searchOpen_) return;
    searchOpen_ = true;
    emit searchChanged();
}

void HomeState::closeSearch() {
    // Text can be set while the search is closed, so both are tested; otherwise such text would
    // stay behind.
    if (!searchOpen_ && searchText_.isEmpty()) return;
    searchOpen_ = false;
    searchText_.clear();
    searchQuery_.clear();
    emit searchChanged();
}

void HomeState::setSearchText(const QString& text) {
    if (text == searchText_) return;
    searchText_ = text;
    searchQuery_ = text.trimmed();
    emit searchChanged();
}

void HomeState::setWidth(int width) {
    // Only crossing the breakpoint signals: 719 to 720 does, 800 to 900 does not.
    const bool wide = isWideWidth(width);
    if (wide == wide_) return;
    wide_ = wide;
    emit layoutChanged(wide);
}

HomeState::ChatOpening HomeState::selectChat(const QString& chatId, const QString& title,
                                             const QString& subtitle) {
    if (!wide_) return ChatOpening::PushRoute;
    // Title and subtitle count in the comparison, so the same chat under a new title signals
    // again.
    const SelectedChat chat{chatId, title, subtitle};
    if (selectedChat_ != chat) {
        selectedChat_ = chat;
        emit selectionChanged();
    }
    return ChatOpening::DetailPane;
}

void HomeState::deselectChat(const QString& chatId) {
    // A page that closes late must not clear a chat selected after it, hence the id check.
    if (!selectedChat_ || selectedChat_->chatId != chatId) return;
    selectedChat_.reset();
    emit selectionChanged();
}

void HomeState::selectCallPeer(const QString& uid) {
    if (selectedCallPeer_ == uid) return;
    selectedCallPeer_ = uid;
    emit selectionChanged();
}

void HomeState::selectMeeting(const QString& meetingId) {
    if (selectedMeeting_ == meetingId) return;
    selectedMeeting_ = meetingId;
    emit selectionChanged();
}
