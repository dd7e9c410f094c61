#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "backend/value.h"

namespace backend::local {

class Database;

// Which messages point at which stored objects. Forwarding re-links a stored attachment, so
// one object can be referred to from messages of several chats: a deleted message or group
// removes its files only when no other message still refers to them. The store keeps the
// table up to date in every commit that changes a message, in the same transaction.
namespace storage_refs {

// Where the objects of a backend folder live.
[[nodiscard]] QString objectRoot(const QString& folder);
// The object path that a download URL of the storage under `root` names; none for any
// other URL (the web, another folder, a malformed token).
[[nodiscard]] std::optional<QString> objectPathOf(const QString& root, const QString& url);
// Whether a document path is a message's (chats/{chatId}/messages/{messageId}).
[[nodiscard]] bool isMessagePath(const QString& path);
// The stored objects a message points at: its attachment, thumbnail and preview.
[[nodiscard]] QSet<QString> objectsOf(const QString& root, const Fields& message);

// The objects' own table (path, upload token, owner, size), which the references check.
void createObjectTable(Database& db);
// Creates the tables; a store made before the references is filled from its messages once.
void createSchema(Database& db, const QString& root);
// Inside the commit's transaction: the message at `path` went from `before` to `after`
// (null: missing).
void update(Database& db, const QString& root, const QString& path, const Fields* before,
            const Fields* after);
[[nodiscard]] bool isReferenced(Database& db, const QString& objectPath);
// The chats whose messages refer to the object (a forwarded attachment's are several).
[[nodiscard]] QStringList referringChats(Database& db, const QString& objectPath);

}  // namespace storage_refs
}  // namespace backend::local
