#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <map>
#include <optional>

#include "base/subscription.h"
#include "core/firestore/fs_chat.h"
#include "core/firestore/fs_message.h"
#include "core/firestore/fs_user.h"

class ChatServices;
class ChatsRepo;

// One row of the starred list as shown.
struct StarredRowValue final {
    FsMessage message;
    QString chatLabel;
    QString senderLabel;
    QString preview;
    QString age;

    friend bool operator==(const StarredRowValue&, const StarredRowValue&) = default;
};

// Everything I starred across my chats, live, without widgets: one query per chat of my
// chat list, started once and kept while the chat stays there. Owned by the
// StarredMessagesScreen; its end cancels every query.
class StarredMessagesState final : public QObject {
    Q_OBJECT
public:
    explicit StarredMessagesState(QObject* parent = nullptr);
    ~StarredMessagesState() override;

    void start();

    // Newest first.
    [[nodiscard]] const QList<FsMessage>& all() const { return all_; }
    [[nodiscard]] QList<StarredRowValue> rows() const;
    [[nodiscard]] std::optional<FsChat> chatOf(const QString& chatId) const;
    [[nodiscard]] int followedChats() const { return int(subs_.size()); }

signals:
    void changed();

private:
    void onChats(const QList<FsChat>& chats);
    void onStarred(const QString& chatId, const QList<FsMessage>& messages);
    void lookUpSenders();
    QCoro::Task<> lookUp(QString uid);
    void refresh();

    ChatsRepo& chats_;
    ChatServices& services_;
    QHash<QString, FsChat> chatsById_;
    QHash<QString, QList<FsMessage>> starred_;
    std::map<QString, base::Subscription> subs_;
    QList<FsMessage> all_;
    QHash<QString, std::optional<FsUser>> senders_;
    QSet<QString> pending_;
    base::Subscription chatsSub_;
};
