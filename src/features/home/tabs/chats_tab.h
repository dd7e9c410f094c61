#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "base/subscription.h"
#include "core/firestore/fs_chat.h"
#include "features/home/tabs/chat_actions.h"

class ChatListModel;
class ChatRowDelegate;
class ChatSearch;
class EmptyState;
class HomeServices;
class QLabel;
class QListView;
class QModelIndex;
class QStackedWidget;
class RowImages;
class UnreadCounter;

// The home screen's first tab: the signed-in member's chats (Saved Messages first, then the
// others by newest message), or the search results while the home screen's search has text.
// A tap hands the chat to the home screen; a right click (the desktop's long press) opens the
// row's actions. Rows are painted by a delegate over a model keyed by chat id; only the rows
// on screen hold their unread listeners and ask for their peers.
class ChatsTab final : public QWidget {
    Q_OBJECT
public:
    using OnSelectChat =
        std::function<void(const QString& chatId, const QString& title, const QString& subtitle)>;

    explicit ChatsTab(OnSelectChat onSelectChat, QWidget* parent = nullptr);
    ~ChatsTab() override;

    // The home screen's search text while the search is open, else empty.
    void setFilter(const QString& filter);
    [[nodiscard]] const QString& filter() const { return filter_; }
    // Room after the last row for what floats over the tab's bottom.
    void setBottomInset(int pixels);

    // What the tab shows now.
    enum class View { Waiting, Error, List, Resolving, Results, NoMatch };
    [[nodiscard]] View view() const;
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] QString noMatchText() const;
    [[nodiscard]] ChatListModel& listModel() const { return *listModel_; }
    [[nodiscard]] ChatListModel& resultsModel() const { return *resultsModel_; }
    [[nodiscard]] QListView* listView() const { return listView_; }
    [[nodiscard]] QListView* resultsView() const { return resultsView_; }
    // The chats whose unread counts are being followed now.
    [[nodiscard]] QStringList countedChats() const;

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
    void onChats(const QList<FsChat>& chats);
    void onChatsError(std::exception_ptr error);
    void rebuild();
    void runSearch();
    void scheduleVisibleRows();
    void refreshVisibleRows();
    void requestPeer(const QString& uid);
    QCoro::Task<> fetchPeer(QString uid);
    QCoro::Task<> openSavedMessages();
    QCoro::Task<> showActions(FsChat chat, bool isGroup, std::optional<QString> peerUid,
                              QString rowTitle);
    QCoro::Task<> syncContactsOnce();
    void showSnack(const QString& text);
    [[nodiscard]] QListView* shownView() const;
    [[nodiscard]] ChatListModel* shownModel() const;
    [[nodiscard]] QString titleOf(const ChatListModel& model, int row) const;
    QListView* makeView(ChatListModel* model);

    OnSelectChat onSelectChat_;
    HomeServices& services_;
    QString filter_;
    std::optional<QList<FsChat>> chats_;  // none until the first snapshot
    std::optional<FsChat> selfChat_;
    QList<FsChat> others_;
    QString error_;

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
    ChatSearch* search_;

    std::map<QString, std::unique_ptr<UnreadCounter>> counters_;
    QSet<QString> peersInFlight_;
    QSet<QString> peersRead_;
    bool visiblePending_ = false;
    bool contactSyncScheduled_ = false;
    base::Subscription chatsSub_;
};
