#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <optional>

#include "features/home/tabs/chat_tile.h"
#include "features/home/tabs/keyed_list_model.h"

struct ChatListRow final {
    bool saved = false;          // the Saved Messages row
    std::optional<FsChat> chat;  // the self chat of the saved row, when there is one
    friend bool operator==(const ChatListRow&, const ChatListRow&) = default;
};

// The rows of the chats list (or of its search results), keyed by chat id, with the peers and
// unread counts read for them kept beside the rows so that a new snapshot of the chat list
// leaves them in place.
class ChatListModel final : public KeyedListModel<ChatListRow> {
public:
    explicit ChatListModel(QObject* parent = nullptr);

    // The saved row (when `withSavedRow`) followed by the other chats in order.
    void setChats(const std::optional<FsChat>& selfChat, const QList<FsChat>& others,
                  bool withSavedRow);
    void setMe(std::optional<QString> me) { me_ = std::move(me); }
    [[nodiscard]] const std::optional<QString>& me() const { return me_; }

    [[nodiscard]] bool isSavedRow(int row) const { return rowAt(row).saved; }
    [[nodiscard]] ChatTile tileAt(int row) const;
    [[nodiscard]] std::optional<QString> peerIdAt(int row) const;
    [[nodiscard]] std::optional<int> unreadAt(int row) const;

    void setPeer(const QString& uid, const std::optional<FsUser>& user);
    void setUnread(const QString& chatId, std::optional<int> count);
    [[nodiscard]] bool mutedAt(int row) const;
    void setMuted(const QString& chatId, bool muted);

private:
    std::optional<QString> me_;
    QHash<QString, FsUser> peers_;
    QHash<QString, int> unread_;
    QSet<QString> muted_;
};
