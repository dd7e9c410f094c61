#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <map>
#include <memory>
#include <optional>

#include "core/firestore/fs_chat.h"
#include "core/firestore/fs_user.h"

class ChatSearch;
class HomeServices;
class MyChatsFeed;
class UnreadCounter;

// The Chats tab's data without widgets: my chat list split into Saved Messages and the
// others, the search over it, the unread counts of the rows on screen and the peers they
// name. The tab says which rows it shows and gets values back. Owned by the tab; the chat
// list is the home screen's.
class ChatsTabState final : public QObject {
    Q_OBJECT
public:
    enum class View { Waiting, Error, List, Resolving, Results, NoMatch };

    ChatsTabState(HomeServices& services, MyChatsFeed& chats, QObject* parent = nullptr);
    ~ChatsTabState() override;

    // Starts following the chat list (once).
    void start();

    // The search text (the home screen's, while its search is open); blank: the plain list.
    void setFilter(const QString& filter);
    [[nodiscard]] const QString& filter() const { return filter_; }
    [[nodiscard]] View view() const;
    [[nodiscard]] const QString& error() const;
    [[nodiscard]] const std::optional<FsChat>& selfChat() const { return selfChat_; }
    [[nodiscard]] const QList<FsChat>& others() const { return others_; }
    [[nodiscard]] const ChatSearch& search() const { return *search_; }
    [[nodiscard]] std::optional<QString> currentUid() const;

    // The chats whose rows are on screen: their counts are followed, the others' dropped.
    void showRows(const QSet<QString>& chatIds);
    [[nodiscard]] QStringList countedChats() const;
    // Reads a row's peer once per chat list.
    void requestPeer(const QString& uid);

    // The self chat, made when there is none yet; throws when it cannot be made.
    [[nodiscard]] QCoro::Task<FsChat> savedMessages();
    // Asks the contact book once, after the tab is first shown, without forcing the prompt.
    void syncContactsOnce();

signals:
    // A new chat list or a failure of it.
    void listChanged();
    void searchChanged();
    void unreadChanged(const QString& chatId, std::optional<int> count);
    void mutedChanged(const QString& chatId, bool muted);
    void peerRead(const QString& uid, const std::optional<FsUser>& user);
    void contactsChanged();

private:
    void onChats();
    void runSearch();
    QCoro::Task<> fetchPeer(QString uid);
    QCoro::Task<> syncContacts();

    HomeServices& services_;
    // The home screen's; it may go first when the screen closes.
    QPointer<MyChatsFeed> chats_;
    ChatSearch* search_;
    QString filter_;
    std::optional<FsChat> selfChat_;
    QList<FsChat> others_;
    std::map<QString, std::unique_ptr<UnreadCounter>> counters_;
    QSet<QString> peersInFlight_;
    QSet<QString> peersRead_;
    bool contactSyncPending_ = false;
    bool started_ = false;
};
