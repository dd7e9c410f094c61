/*
 * Runs one action over each chat whose members include the signed-in user. The three public
 * actions first collect the ids through myChatIds, then await one chat at a time and add up an
 * Outcome. Archiving and muting share mergeIntoMyMemberDocs, which changes a field in the user's
 * own member document, while deleting queries the user's messages and updates them in batches. A
 * std::exception inside one chat is counted and the loop goes on, but a failure while collecting
 * the ids ends the whole action.
 */
#include "core/firestore/chat_bulk_actions.h"

#include "backend/backend.h"
#include "backend/firestore.h"
#include "backend/query.h"
#include "backend/snapshots.h"
#include "backend/write_batch.h"
#include "base/environment.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/firestore_paths.h"

namespace {

// Field names as stored in the database: kMemberIds is queried on chat documents, the other two on
// message documents.
const QString kMemberIds = QStringLiteral("memberIds");
const QString kSenderId = QStringLiteral("senderId");
const QString kIsDeleted = QStringLiteral("isDeleted");

}  // namespace

ChatBulkActions::ChatBulkActions() : backend_(backend::Backend::instance()) {}

ChatBulkActions& ChatBulkActions::instance() {
    return base::Environment::current().get<ChatBulkActions>();
}

// With nobody signed in the list is empty, so a caller that loops over it does nothing.
QCoro::Task<QStringList> ChatBulkActions::myChatIds() {
    const std::optional<QString> me = currentUid(backend_);
    if (!me) co_return {};
    const backend::QuerySnapshot found =
        co_await FirestorePaths::current().chats().whereArrayContains(kMemberIds, *me).get();
    QStringList ids;
    for (const backend::DocumentSnapshot& chat : found.docs()) ids.append(chat.id());
    co_return ids;
}

// Field and value are taken by value because a coroutine needs its own copies to outlive each
// co_await. Unlike deleteAllMyMessages, this requires a signed-in user instead of answering with
// zeros.
QCoro::Task<ChatBulkActions::Outcome> ChatBulkActions::mergeIntoMyMemberDocs(QString field,
                                                                             backend::Value value) {
    const QString me = requireUid(backend_);
    const QStringList chats = co_await myChatIds();
    const FirestorePaths paths = FirestorePaths::current();
    const backend::Fields change{{field, value}};
    Outcome outcome;
    for (const QString& chatId : chats) {
        try {
            // The merge leaves the role, joining time and other fields of the member document as
            // they are; a plain set would replace them.
            co_await paths.chatMember(chatId, me).set(change, backend::SetOptions::mergeFields());
            ++outcome.count;
            ++outcome.chats;
        } catch (const std::exception&) {
            ++outcome.failed;
        }
    }
    co_return outcome;
}

QCoro::Task<ChatBulkActions::Outcome> ChatBulkActions::archiveAll() {
    co_return co_await mergeIntoMyMemberDocs(QStringLiteral("isArchived"), backend::Value(true));
}

QCoro::Task<ChatBulkActions::Outcome> ChatBulkActions::muteAllUntil(base::DateTime until) {
    co_return co_await mergeIntoMyMemberDocs(QStringLiteral("mutedUntil"), backend::Value(until));
}

QCoro::Task<ChatBulkActions::Outcome> ChatBulkActions::deleteAllMyMessages() {
    const std::optional<QString> me = currentUid(backend_);
    if (!me) co_return Outcome{};
    const QStringList chats = co_await myChatIds();
    const FirestorePaths paths = FirestorePaths::current();
    // One change map serves each message: the document stays, flagged as deleted, and only its
    // body is removed. The time comes from the server, so a wrong device clock does not matter.
    const backend::Fields change{{kIsDeleted, true},
                                 {QStringLiteral("body"), backend::Value::deleteField()},
                                 {QStringLiteral("editedAt"), backend::Value::serverTimestamp()}};
    Outcome outcome;
    for (const QString& chatId : chats) {
        try {
            const backend::QuerySnapshot mine =
                co_await paths.chatMessages(chatId).whereEqualTo(kSenderId, *me).get();
            QList<backend::DocumentReference> pending;
            for (const backend::DocumentSnapshot& message : mine.docs()) {
                // Comparing with true also selects messages that lack the field, not only those
                // that store false.
                if (message.get(kIsDeleted).asBool() != true)
                    pending.append(paths.chatMessage(chatId, message.id()));
            }
            // Batches already committed stay counted if a later one fails.
            for (qsizetype start = 0; start < pending.size(); start += kBatchLimit) {
                backend::WriteBatch batch = backend_.firestore().batch();
                // The last batch may be shorter: 1201 pending messages give the ranges 0 to 500,
                // 500 to 1000 and 1000 to 1201.
                const qsizetype end = std::min<qsizetype>(pending.size(), start + kBatchLimit);
                for (qsizetype i = start; i < end; ++i) batch.update(pending[i], change);
                co_await batch.commit();
                // Added only after the commit has returned, so a batch that fails adds nothing.
                outcome.count += int(end - start);
            }
            // Reached also when the chat had nothing left to delete, so chats can be above zero
            // while count is zero.
            ++outcome.chats;
        } catch (const std::exception&) {
            ++outcome.failed;
        }
    }
    co_return outcome;
}
