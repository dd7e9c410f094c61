#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "backend/snapshots.h"
#include "backend/value.h"
#include "base/date_time.h"

// Kinds of chat, stored by name in "type". No operation creates a broadcast chat.
enum class FsChatType { Direct, Group, Broadcast, Self };

[[nodiscard]] QString fsChatTypeName(FsChatType type);

// A chat as read from chats/{chatId}. Built anew for every snapshot.
struct FsChat final {
    QString id;
    FsChatType type = FsChatType::Direct;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> avatarUrl;
    QString createdBy;
    QStringList memberIds;
    QStringList deletedFor;  // members who removed the chat from their list
    QStringList bannedIds;   // blocked from a group until an admin adds them again
    bool approvalRequired = false;
    bool onlyAdminsCanMessage = false;
    bool onlyAdminsCanAddMembers = true;
    bool deleted = false;  // a group deleted for everyone: its shell, with no members
    std::optional<QString> lastMessageBody;
    std::optional<base::DateTime> lastMessageAt;
    std::optional<QString> lastSenderId;
    base::DateTime createdAt;  // a document without one reads with the reader's local now

    [[nodiscard]] static FsChat fromDoc(const backend::DocumentSnapshot& doc);
    // "lastMessageAt" falls back to the creation time, so that a new chat sorts by it.
    [[nodiscard]] backend::Fields toMap() const;

    friend bool operator==(const FsChat&, const FsChat&) = default;
};
