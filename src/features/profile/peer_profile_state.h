#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "base/subscription.h"
#include "core/firestore/fs_chat.h"
#include "core/firestore/fs_message.h"
#include "core/firestore/fs_user.h"
#include "features/chat/chat_route_args.h"

// Another member as their profile page and information sheet show them, without widgets:
// their record (read once through the cache), the names the pages use, the media shared in
// our direct chat, our common groups, and the actions (open the chat, copy, save to the
// phone book, block) with their messages. Owned by the page or sheet.
class PeerProfileState final : public QObject {
    Q_OBJECT
public:
    static constexpr int kSharedMessages = 120;
    static constexpr int kStripImages = 12;

    explicit PeerProfileState(QString uid, QObject* parent = nullptr);

    // Reads the record; with `related`, also follows the shared media and common groups.
    void start(bool related);

    [[nodiscard]] const QString& uid() const { return uid_; }
    [[nodiscard]] bool isLoading() const { return loading_; }
    [[nodiscard]] const std::optional<FsUser>& user() const { return user_; }
    [[nodiscard]] bool isBusy() const { return busy_; }
    // Whether I have blocked this member (live).
    [[nodiscard]] bool isBlocked() const { return blocked_; }
    [[nodiscard]] bool isMe() const;

    // The phone book's name for the peer's number, if any.
    [[nodiscard]] std::optional<QString> contactName() const;
    // The contact name, else the display name, else "@" and the username.
    [[nodiscard]] QString shownName() const;
    // The display name, else "@" and the username.
    [[nodiscard]] QString profileName() const;
    [[nodiscard]] QString monogram() const;
    [[nodiscard]] QString lastSeenText() const;
    [[nodiscard]] QString memberSinceText() const;
    // The name the phone book's card gets: display name, else the phone (no username), else "@" +
    // username.
    [[nodiscard]] QString saveName() const;

    [[nodiscard]] const QList<FsMessage>& sharedImages() const { return images_; }
    [[nodiscard]] int sharedDocuments() const { return documents_; }
    [[nodiscard]] const QList<FsChat>& commonGroups() const { return groups_; }
    [[nodiscard]] static QString documentsTitle(int count);
    [[nodiscard]] static QString groupsHeader(int count);

    void openChat();
    // Copies and confirms with `confirmation`, by default: Copied "<text>".
    void copy(const QString& text, const QString& confirmation = {});
    void saveToContacts(const QString& failureText);
    // Blocks after the page's confirmation.
    void block();
    void unblock();
    [[nodiscard]] static QString callHint(bool video);

signals:
    void changed();
    void message(const QString& text);
    void chatReady(const ChatRouteArgs& chat);
    void blocked(const QString& name);

private:
    QCoro::Task<> load();
    QCoro::Task<> followShared();
    QCoro::Task<> openChatNow(FsUser peer, QString title);
    QCoro::Task<> copyNow(QString text, QString confirmation);
    QCoro::Task<> saveNow(QString name, QString phone, QString username, QString failureText);
    QCoro::Task<> blockNow(QString name);
    QCoro::Task<> unblockNow(QString name);
    void takeGroups(QList<FsChat> groups);
    void takeMessages(const QList<FsMessage>& messages);

    QString uid_;
    bool loading_ = true;
    bool busy_ = false;
    bool blocked_ = false;
    std::optional<FsUser> user_;
    QList<FsMessage> images_;
    int documents_ = 0;
    QList<FsChat> groups_;
    base::Subscription messages_;
    base::Subscription chats_;
    base::Subscription blocks_;
};
