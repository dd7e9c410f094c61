#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "backend/references.h"
#include "base/date_time.h"
#include "base/stream.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/fs_chat.h"
#include "core/firestore/fs_group_member.h"
#include "core/firestore/fs_message.h"

namespace backend {
class Backend;
class WriteBatch;
}  // namespace backend

// Finds, creates, changes and lists chats, their members and their messages. Holds no
// state; one instance per environment. Operations that act for the signed-in user take
// their id when they run and fail with "Not signed in" before any read or write.
// Database failures reach the caller unchanged.
class ChatsRepo final {
public:
    static constexpr int kMaxGroupMembers = 5000;
    static constexpr int kMyChatsLimit = 80;
    static constexpr int kMessagesLimit = 100;
    static constexpr int kClearPageSize = 200;
    static constexpr int kMaxGroupTitle = 80;
    static constexpr int kGroupMembersLimit = 300;
    static const QString kLastAdminText;

    ChatsRepo();
    [[nodiscard]] static ChatsRepo& instance();

    // --- chats and membership

    // My chats by newest last message (at most 80), without those I hid and without direct
    // chats in which nothing was ever sent.
    [[nodiscard]] base::Stream<QList<FsChat>> watchMyChats() const;
    // None when the chat does not exist (or the id cannot name one).
    [[nodiscard]] QCoro::Task<std::optional<FsChat>> getChat(QString chatId) const;
    [[nodiscard]] QCoro::Task<FsChat> createOrGetDirect(QString peerUid) const;
    // "d_" + the smaller id + "_" + the larger one: both sides arrive at one chat.
    [[nodiscard]] static QString directChatId(const QString& a, const QString& b);
    [[nodiscard]] QCoro::Task<std::optional<QString>> findDirectChatId(QString peerUid) const;
    // My "Saved Messages" chat, created on first use.
    [[nodiscard]] QCoro::Task<FsChat> createOrGetSelfChat() const;
    // The creator is the first admin: the chat and the creator's admin document are written
    // together, the other member documents after them in batches of at most 500 writes.
    // ArgumentError for a blank title or one longer than 80 characters.
    [[nodiscard]] QCoro::Task<FsChat> createGroup(QString title, std::optional<QString> description,
                                                  QStringList memberIds, bool approvalRequired,
                                                  bool onlyAdminsCanMessage,
                                                  bool onlyAdminsCanAddMembers) const;
    // The number of users that were not members before. An admin's adding lifts a ban in the
    // same write; anyone else's adding of a banned user is refused by the backend.
    [[nodiscard]] QCoro::Task<int> addMembers(QString chatId, QStringList uids) const;
    // A blank title changes nothing; the empty avatar URL removes the photo. ArgumentError
    // for a title longer than 80 characters.
    [[nodiscard]] QCoro::Task<> updateGroup(QString chatId,
                                            std::optional<QString> title = std::nullopt,
                                            std::optional<QString> avatarUrl = std::nullopt) const;
    // Deletes a group for everyone: the backend removes its messages, member documents and
    // stored files. Only an admin may.
    [[nodiscard]] QCoro::Task<> deleteGroup(QString chatId) const;
    // The chat document live; none while it does not exist.
    [[nodiscard]] base::Stream<std::optional<FsChat>> watchChat(const QString& chatId) const;
    // The member documents in joining order, the first 300.
    [[nodiscard]] base::Stream<QList<FsGroupMember>> watchGroupMembers(const QString& chatId) const;
    // Every member document of the chat, in id order: roles and read marks of an open chat.
    [[nodiscard]] base::Stream<QList<FsGroupMember>> watchMembers(const QString& chatId) const;
    // My member document's "mutedUntil" live; none while the chat is not muted by a time.
    [[nodiscard]] base::Stream<std::optional<base::DateTime>> watchMutedUntil(
        const QString& chatId) const;
    // Removes "mutedUntil" from my member document.
    [[nodiscard]] QCoro::Task<> unmute(QString chatId) const;
    // "role" = role, and "pausedUntil" = the time or removed. An admin's role needs the
    // member to be in the group.
    [[nodiscard]] QCoro::Task<> setMemberRole(
        QString chatId, QString uid, QString role,
        std::optional<base::DateTime> pausedUntil = std::nullopt) const;
    // Out of "memberIds" and the member document deleted, in one commit.
    [[nodiscard]] QCoro::Task<> removeMember(QString chatId, QString uid) const;
    // Out of "memberIds", into "bannedIds"; the member document keeps "role" = "banned".
    [[nodiscard]] QCoro::Task<> banMember(QString chatId, QString uid) const;
    // Removes me; StateError with kLastAdminText when I am the group's only admin and
    // others stay behind.
    [[nodiscard]] QCoro::Task<> leaveGroup(QString chatId) const;
    // Drops a direct chat I opened and left without sending anything.
    [[nodiscard]] QCoro::Task<> deleteIfEmptyDirectChat(QString chatId) const;
    // Hides the chat from my list until the next message.
    [[nodiscard]] QCoro::Task<> deleteChatForMe(QString chatId) const;
    [[nodiscard]] QCoro::Task<> setMuted(QString chatId, base::DateTime until) const;
    [[nodiscard]] QCoro::Task<> blockUser(QString peerUid) const;

    // --- messages, read marks and typing

    [[nodiscard]] QCoro::Task<FsMessage> sendText(
        QString chatId, QString text, std::optional<FsMessage> replyTo = std::nullopt) const;
    // A message whose file is already stored (forwarding); the caption is its body.
    [[nodiscard]] QCoro::Task<FsMessage> sendAttachment(QString chatId, QString attachmentUrl,
                                                        std::optional<QString> caption,
                                                        QString fileName, QString mimeType,
                                                        qint64 sizeBytes, FsMsgType type) const;
    // The newest `limit` messages, oldest first.
    [[nodiscard]] base::Stream<QList<FsMessage>> watchMessages(const QString& chatId,
                                                               int limit = kMessagesLimit) const;
    // A page of history: the newest `limit` messages created before `before`, oldest first;
    // with `from`, every message created from then until `before` instead, however many.
    [[nodiscard]] QCoro::Task<QList<FsMessage>> getMessagesBefore(
        QString chatId, base::DateTime before, int limit,
        std::optional<base::DateTime> from = std::nullopt) const;
    // Every message created from `from` on (and before `before`, if given), oldest first, live:
    // the loaded history and the newest messages after it, each read from the index alone.
    [[nodiscard]] base::Stream<QList<FsMessage>> watchMessagesFrom(
        const QString& chatId, base::DateTime from,
        std::optional<base::DateTime> before = std::nullopt) const;
    // Deletes my message for everyone: the backend leaves its placeholder and removes its
    // text and file wherever the chat shows them.
    [[nodiscard]] QCoro::Task<> softDelete(QString chatId, QString messageId) const;
    // The message as stored now; none when it does not exist.
    [[nodiscard]] QCoro::Task<std::optional<FsMessage>> getMessage(QString chatId,
                                                                   QString messageId) const;
    // The chat's messages that I starred and that are not deleted, in id order; nothing
    // while nobody is signed in.
    [[nodiscard]] base::Stream<QList<FsMessage>> watchStarredMessages(const QString& chatId) const;
    [[nodiscard]] QCoro::Task<> toggleStar(QString chatId, QString messageId, bool starred) const;
    // Writes my read mark only when it names another message than the stored one, so that
    // an open chat does not write on every new snapshot.
    [[nodiscard]] QCoro::Task<> markRead(QString chatId, QString messageId) const;
    // The number of messages that others sent in the chat after my read mark (deleted ones
    // included), then every change; counted from an index, never by reading the history.
    [[nodiscard]] base::Stream<int> watchUnreadCount(const QString& chatId) const;
    [[nodiscard]] QCoro::Task<> setTyping(QString chatId, bool typing) const;
    // Ids of the others typing now; evaluated on every snapshot and every 2 s while listened.
    [[nodiscard]] base::Stream<QStringList> watchTyping(const QString& chatId) const;
    // Deletes every message in pages of 200, then empties the chat's summary.
    [[nodiscard]] QCoro::Task<> clearChatMessages(QString chatId) const;

private:
    struct MessageExtras {
        std::optional<QString> attachmentUrl;
        std::optional<QString> attachmentName;
        std::optional<qint64> attachmentSizeBytes;
        std::optional<QString> mimeType;
        std::optional<FsMessage> replyTo;
    };

    [[nodiscard]] QString myUid() const;
    [[nodiscard]] QCoro::Task<FsMessage> sendMessage(std::optional<QString> body, QString chatId,
                                                     FsMsgType type, MessageExtras extras) const;
    [[nodiscard]] QCoro::Task<std::optional<FsChat>> findExistingDirectWithPeer(
        QString me, QString peerUid) const;
    // The found chat, brought back into my list when I had hidden it.
    [[nodiscard]] QCoro::Task<FsChat> restoreForMe(FsChat chat, QString me) const;
    // Member documents in batches of at most 500 writes, the first batch after the writes
    // already in `batch`.
    [[nodiscard]] QCoro::Task<> writeMembers(QString chatId, QStringList uids, QString adminUid,
                                             backend::WriteBatch batch) const;
    [[nodiscard]] static backend::Fields memberMap(const QString& role);

    backend::Backend& backend_;
    const FirestorePaths paths_;
};
