// The backend half of deleting a group: what the delete dialog promises the members
// (messages, member documents, typing marks and stored files gone) no client is allowed to do
// alone.
#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/local/functions/built_in.h"
#include "backend/local/local_firestore.h"
#include "backend/local/local_storage.h"
#include "backend/local/ruleset.h"
#include "backend/path.h"

namespace backend::local {
namespace {

BackendError fail(const char* code, const QString& text) {
    return BackendError(QString::fromLatin1(code), text);
}

// Deletes every document of a collection, a batch of at most 500 at a time; how many.
QCoro::Task<int> removeAll(Firestore* db, QString collection) {
    int removed = 0;
    while (true) {
        const QuerySnapshot page =
            co_await db->collection(collection).limit(WriteBatch::kMaxWrites).get();
        if (page.empty()) break;
        WriteBatch batch = db->batch();
        for (const DocumentSnapshot& d : page.docs()) batch.remove(db->doc(d.path()));
        co_await batch.commit();
        removed += int(page.size());
    }
    co_return removed;
}

}  // namespace

QCoro::Task<Fields> deleteGroup(FunctionContext context, Fields arguments) {
    const Identity caller = context.caller;
    if (caller.uid.isEmpty() || caller.anonymous)
        throw fail(code::kUnauthenticated, QStringLiteral("Sign in first."));
    const QString chatId = arguments.value(QStringLiteral("chatId")).toString();
    if (!path::isValidSegment(chatId))
        throw fail(code::kInvalidArgument, QStringLiteral("No such group."));
    Firestore* db = context.admin;
    const QString chatPath = QStringLiteral("chats/") + chatId;
    const DocumentSnapshot chat = co_await db->doc(chatPath).get();
    if (!chat.exists() || chat.get(QStringLiteral("type")).toString() != QLatin1String("group")) {
        throw fail(code::kNotFound, QStringLiteral("No such group."));
    }
    const DocumentSnapshot mine =
        co_await db->doc(chatPath + QStringLiteral("/members/") + caller.uid).get();
    if (!listHas(chat.get(QStringLiteral("memberIds")), caller.uid) ||
        mine.get(QStringLiteral("role")).toString() != QLatin1String("admin")) {
        throw fail(code::kPermissionDenied,
                   QStringLiteral("Only group admins can delete the group."));
    }
    // Gone from every member's list first, then its content.
    const Fields mark{{QStringLiteral("deleted"), true},
                      {QStringLiteral("deletedAt"), Value::serverTimestamp()},
                      {QStringLiteral("deletedBy"), caller.uid},
                      {QStringLiteral("memberIds"), Array()},
                      {QStringLiteral("avatarUrl"), Value::deleteField()},
                      {QStringLiteral("lastMessageBody"), Value::deleteField()},
                      {QStringLiteral("lastSenderId"), Value::deleteField()}};
    co_await db->doc(chatPath).update(mark);
    const int messages = co_await removeAll(db, chatPath + QStringLiteral("/messages"));
    (void)co_await removeAll(db, chatPath + QStringLiteral("/typing"));
    const int members = co_await removeAll(db, chatPath + QStringLiteral("/members"));
    int files = 0;
    if (context.storage) {
        // Its attachments and their PDF renditions, except what messages forwarded into other
        // chats still show; the messages here are gone, so only those refer to anything.
        using Keep = LocalStorage::Keep;
        files += context.storage->removeObjectsUnder(
            QStringLiteral("chat_attachments/%1/").arg(chatId), Keep::Referenced);
        files += context.storage->removeObjectsUnder(
            QStringLiteral("chats/%1/previews/").arg(chatId), Keep::Referenced);
        files +=
            context.storage->removeObjectsUnder(QStringLiteral("group_avatars/%1.").arg(chatId));
    }
    co_return Fields{{QStringLiteral("messages"), messages},
                     {QStringLiteral("members"), members},
                     {QStringLiteral("files"), files}};
}

}  // namespace backend::local
