// "Delete for everyone" done by the backend: the message keeps only its placeholder, every
// copy of its text in the chat (the summary, replies quoting it) goes, and the stored files go
// with it unless another message still refers to them.
#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/local/engine.h"
#include "backend/local/field_reads.h"
#include "backend/local/functions/built_in.h"
#include "backend/local/identity_level.h"
#include "backend/local/local_firestore.h"
#include "backend/local/local_storage.h"
#include "backend/local/read_projection.h"
#include "backend/local/ruleset.h"
#include "backend/local/storage_refs.h"
#include "backend/local/storage_rules.h"
#include "backend/path.h"

namespace backend::local {
namespace {

const QString kDeletedText = QStringLiteral("This message was deleted");

// What a deleted message no longer carries: its text, its file and everything shown of either.
const char* const kContentFields[] = {
    "body",        "attachmentUrl",         "attachmentName", "attachmentSizeBytes",
    "mimeType",    "thumbnailUrl",          "previewUrl",     "previewMime",
    "replyToBody", "replyToAttachmentUrl",  "latitude",       "longitude",
    "uploadError", "locationAccuracyMeters"};

// A chat's file: of this chat, or forwarded from one the sender may read.
bool ownedByMessage(const QString& object, const QString& chatId, const Identity& sender,
                    Engine& store) {
    const storage_rules::Owner owner = storage_rules::ownerOf(object);
    if (owner.place != storage_rules::Place::ChatAttachment &&
        owner.place != storage_rules::Place::ChatPreview)
        return false;
    return owner.id == chatId || storage_rules::mayRead(sender, owner, readsPastRules(store));
}

// Someone in a chat that is not a group has blocked the sender.
bool blockedByPeer(const Fields& chat, const Identity& sender, Engine& store) {
    if (textOf(chat, QStringLiteral("type")) == QLatin1String("group")) return false;
    const StoredLookup stored = readsPastRules(store);
    for (const QString& uid : stringsOf(chat, QStringLiteral("memberIds"))) {
        if (ReadProjection::hasBlocked(uid, sender.uid, stored)) return true;
    }
    return false;
}

BackendError refusal(const char* code, const QString& text) {
    return BackendError(QString::fromLatin1(code), text);
}

}  // namespace

QCoro::Task<Fields> deleteMessageForEveryone(FunctionContext context, Fields arguments) {
    const Identity caller = context.caller;
    if (caller.uid.isEmpty() || caller.anonymous)
        throw refusal(code::kUnauthenticated, QStringLiteral("Sign in first."));
    const QString chatId = arguments.value(QStringLiteral("chatId")).toString();
    const QString messageId = arguments.value(QStringLiteral("messageId")).toString();
    if (!path::isValidSegment(chatId) || !path::isValidSegment(messageId))
        throw refusal(code::kNotFound, QStringLiteral("No such message."));
    Firestore* db = context.admin;
    const QString chatPath = QStringLiteral("chats/") + chatId;
    const QString messagePath = chatPath + QStringLiteral("/messages/") + messageId;
    const DocumentSnapshot chat = co_await db->doc(chatPath).get();
    // A chat that is not there answers as one of others does: neither tells whether it exists.
    if (!chat.exists() || !listHas(chat.get(QStringLiteral("memberIds")), caller.uid)) {
        throw refusal(code::kPermissionDenied,
                      QStringLiteral("Only the chat's members can delete its messages."));
    }
    // As the rules have it for the sender's own changes: where the other member blocked them,
    // their messages there change no more.
    if (blockedByPeer(chat.data(), caller, *context.engine)) {
        throw refusal(code::kPermissionDenied,
                      QStringLiteral("You can't change your messages in this chat."));
    }
    const DocumentSnapshot message = co_await db->doc(messagePath).get();
    if (!message.exists()) throw refusal(code::kNotFound, QStringLiteral("No such message."));
    if (message.get(QStringLiteral("senderId")).toString() != caller.uid) {
        throw refusal(code::kPermissionDenied,
                      QStringLiteral("Only the sender can delete a message for everyone."));
    }

    Fields cleared{{QStringLiteral("isDeleted"), true},
                   {QStringLiteral("editedAt"), Value::serverTimestamp()}};
    for (const char* field : kContentFields)
        cleared.insert(QString::fromLatin1(field), Value::deleteField());
    WriteBatch batch = db->batch();
    batch.update(db->doc(messagePath), cleared);
    // Replies show what they answer; they now show that it was deleted.
    const QuerySnapshot replies = co_await db->collection(chatPath + QStringLiteral("/messages"))
                                      .whereEqualTo(QStringLiteral("replyToId"), messageId)
                                      .limit(WriteBatch::kMaxWrites - 2)
                                      .get();
    for (const DocumentSnapshot& reply : replies.docs()) {
        batch.update(db->doc(reply.path()),
                     {{QStringLiteral("replyToBody"), kDeletedText},
                      {QStringLiteral("replyToAttachmentUrl"), Value::deleteField()}});
    }
    // The chat lists show the newest message's text: the summary is this message's when it
    // was written with its send time.
    const Value sentAt = message.get(QStringLiteral("createdAt"));
    if (chat.get(QStringLiteral("lastSenderId")).toString() == caller.uid && !sentAt.isNull() &&
        chat.get(QStringLiteral("lastMessageAt")) == sentAt) {
        batch.update(db->doc(chatPath), {{QStringLiteral("lastMessageBody"), kDeletedText}});
    }
    co_await batch.commit();

    // Only the files the message owns go: its chat's, or a chat's it was forwarded from by
    // one of its members. A URL naming anything else (another member's profile photo) is the
    // sender's word and removes nothing.
    int files = 0;
    if (context.storage) {
        const QString root = context.storage->root();
        for (const QString& object : storage_refs::objectsOf(root, message.data())) {
            if (!ownedByMessage(object, chatId, caller, *context.engine)) continue;
            files += context.storage->removeIfUnreferenced(object) ? 1 : 0;
        }
    }
    co_return Fields{{QStringLiteral("replies"), int(replies.size())},
                     {QStringLiteral("files"), files}};
}

}  // namespace backend::local
