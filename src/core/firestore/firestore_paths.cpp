/*
 * Builds references from the database pointer, with the names of the collections spelled in one
 * place. Document methods start from their collection's method, and what belongs to a chat starts
 * from chat, so a message ends up at chats/{chatId}/messages/{messageId}. The object holds a plain
 * pointer and does not own the database, which must outlive it.
 */
#include "core/firestore/firestore_paths.h"

#include "backend/backend.h"
#include "backend/firestore.h"
#include "backend/path.h"

// Asks for the current backend on every call and keeps nothing, so a changed environment is seen
// by the next call.
FirestorePaths FirestorePaths::current() {
    return FirestorePaths(backend::Backend::instance().firestore());
}

backend::CollectionReference FirestorePaths::users() const {
    return db_->collection(QStringLiteral("users"));
}

backend::DocumentReference FirestorePaths::user(const QString& uid) const {
    return users().doc(uid);
}

backend::CollectionReference FirestorePaths::usernames() const {
    return db_->collection(QStringLiteral("usernames"));
}

backend::DocumentReference FirestorePaths::username(const QString& name) const {
    // "Ada" and "ada" lead to the same document, usernames/ada, so names that differ only in case
    // cannot have two entries. Code that builds this reference another way must lower the case
    // too.
    return usernames().doc(name.toLower());
}

backend::CollectionReference FirestorePaths::chats() const {
    return db_->collection(QStringLiteral("chats"));
}

backend::DocumentReference FirestorePaths::chat(const QString& chatId) const {
    return chats().doc(chatId);
}

backend::CollectionReference FirestorePaths::chatMessages(const QString& chatId) const {
    // A collection under the chat's own document: the same message id in two chats names two
    // documents.
    return chat(chatId).collection(QStringLiteral("messages"));
}

backend::DocumentReference FirestorePaths::chatMessage(const QString& chatId,
                                                       const QString& messageId) const {
    return chatMessages(chatId).doc(messageId);
}

backend::CollectionReference FirestorePaths::chatMembers(const QString& chatId) const {
    return chat(chatId).collection(QStringLiteral("members"));
}

backend::DocumentReference FirestorePaths::chatMember(const QString& chatId,
                                                      const QString& uid) const {
    // The member's uid is the document id, so a chat has at most one entry for a member, reachable
    // without a query.
    return chatMembers(chatId).doc(uid);
}

backend::CollectionReference FirestorePaths::chatTyping(const QString& chatId) const {
    return chat(chatId).collection(QStringLiteral("typing"));
}

backend::DocumentReference FirestorePaths::chatTypingUser(const QString& chatId,
                                                          const QString& uid) const {
    // Keyed by uid like chatMember, so a repeated write for one member lands on the same document.
    return chatTyping(chatId).doc(uid);
}

backend::CollectionReference FirestorePaths::statuses() const {
    return db_->collection(QStringLiteral("statuses"));
}

backend::DocumentReference FirestorePaths::status(const QString& statusId) const {
    return statuses().doc(statusId);
}

backend::CollectionReference FirestorePaths::meetings() const {
    return db_->collection(QStringLiteral("meetings"));
}

backend::DocumentReference FirestorePaths::meeting(const QString& meetingId) const {
    return meetings().doc(meetingId);
}

backend::CollectionReference FirestorePaths::calls() const {
    return db_->collection(QStringLiteral("calls"));
}

backend::DocumentReference FirestorePaths::call(const QString& callId) const {
    return calls().doc(callId);
}

backend::CollectionReference FirestorePaths::announcements() const {
    return db_->collection(QStringLiteral("announcements"));
}

backend::CollectionReference FirestorePaths::events() const {
    return db_->collection(QStringLiteral("events"));
}

backend::CollectionReference FirestorePaths::publishedSessions() const {
    return db_->collection(QStringLiteral("published_sessions"));
}

bool FirestorePaths::isValidId(const QString& id) {
    // Hands the decision to the backend's own path rule, so both agree on what a segment is. Needs
    // no database.
    return backend::path::isValidSegment(id);
}
