#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/firestore/fs_chat.h"
#include "features/home/tabs/chat_actions.h"
#include "features/home/tabs/chats_tab_state.h"

class ChatListModel;
class ChatRowDelegate;
class EmptyState;
class QLabel;
class QListView;
class QModelIndex;
class QStackedWidget;
class RowImages;

// The home screen's first tab: the signed-in member's chats (Saved Messages first, then the
// others by newest message), or the search results while the home screen's search has text.
// A tap hands the chat to the home screen; a right click (the desktop's long press) opens the
// row's actions. Rows are painted by a delegate over a model keyed by chat id; only the rows
// on screen hold their unread listeners and ask for their peers. Its state holds the list,
// the search and the counts; the tab lays out what it gives.
class ChatsTab final : public QWidget {
    Q_OBJECT
public:
    using OnSelectChat =
        std::function<void(const QString& chatId, const QString& title, const QString& subtitle)>;

    // `chats`: the home screen's chat list.
    ChatsTab(MyChatsFeed& chats, OnSelectChat onSelectChat, QWidget* parent = nullptr);
    ~ChatsTab() override;

    [[nodiscard]] ChatsTabState& state() const { return *state_; }

    // The home screen's search text while the search is open, else empty.
    void setFilter(const QString& filter);
    [[nodiscard]] const QString& filter() const { return state_->filter(); }
    // Room after the last row for what floats over the tab's bottom.
    void setBottomInset(int pixels);

    // What the tab shows now.
    using View = ChatsTabState::View;
    [[nodiscard]] View view() const { return state_->view(); }
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] QString noMatchText() const;
    [[nodiscard]] ChatListModel& listModel() const { return *listModel_; }
    [[nodiscard]] ChatListModel& resultsModel() const { return *resultsModel_; }
    [[nodiscard]] QListView* listView() const { return listView_; }
    [[nodiscard]] QListView* resultsView() const { return resultsView_; }
    // The chats whose unread counts are being followed now.
    [[nodiscard]] QStringList countedChats() const { return state_->countedChats(); }

    // A tap on the row of the shown list (the list or the results).
    void activateRow(int row);
    // The long press on a row: the action sheet and what follows.
    void openActions(int row);
    // One action of the sheet for a chat row, with its confirmation (tests call it directly).
    QCoro::Task<> runAction(ChatAction action, FsChat chat, std::optional<QString> peerUid,
                            QString rowTitle);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onList();
    void onSearchResults();
    void rebuild();
    void scheduleVisibleRows();
    void refreshVisibleRows();
    QCoro::Task<> openSavedMessages();
    QCoro::Task<> showActions(FsChat chat, bool isGroup, std::optional<QString> peerUid,
                              QString rowTitle, bool muted = false);
    void showSnack(const QString& text);
    [[nodiscard]] QListView* shownView() const;
    [[nodiscard]] ChatListModel* shownModel() const;
    [[nodiscard]] QString titleOf(const ChatListModel& model, int row) const;
    QListView* makeView(ChatListModel* model);

    ChatsTabState* state_;
    OnSelectChat onSelectChat_;

    QStackedWidget* stack_;
    QWidget* waiting_;
    EmptyState* errorState_;
    QListView* listView_;
    QListView* resultsView_;
    QWidget* resolving_;
    QLabel* noMatch_;
    ChatListModel* listModel_;
    ChatListModel* resultsModel_;
    ChatRowDelegate* listDelegate_;
    ChatRowDelegate* resultsDelegate_;
    RowImages* listImages_;
    RowImages* resultsImages_;
    bool visiblePending_ = false;
};
