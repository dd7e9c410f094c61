#include "core/firestore/firestore_paths.h"

#include "backend/backend.h"
#include "backend/firestore.h"
#include "backend/path.h"

namespace {

backend::Firestore& db() { return backend::Backend::instance().firestore(); }

}  // namespace

backend::CollectionReference FirestorePaths::users() { return db().collection(QStringLiteral("users")); }

backend::DocumentReference FirestorePaths::user(const QString& uid) { return users().doc(uid); }

backend::CollectionReference FirestorePaths::usernames() { return db().collection(QStringLiteral("usernames")); }

backend::DocumentReference FirestorePaths::username(const QString& name) { return usernames().doc(name.toLower()); }

backend::CollectionReference FirestorePaths::chats() { return db().collection(QStringLiteral("chats")); }

backend::DocumentReference FirestorePaths::chat(const QString& chatId) { return chats().doc(chatId); }

backend::CollectionReference FirestorePaths::chatMessages(const QString& chatId) {
    return chat(chatId).collection(QStringLiteral("messages"));
}

backend::DocumentReference FirestorePaths::chatMessage(const QString& chatId, const QString& messageId) {
    return chatMessages(chatId).doc(messageId);
}

backend::CollectionReference FirestorePaths::chatMembers(const QString& chatId) {
    return chat(chatId).collection(QStringLiteral("members"));
}

backend::DocumentReference FirestorePaths::chatMember(const QString& chatId, const QString& uid) {
    return chatMembers(chatId).doc(uid);
}

backend::CollectionReference FirestorePaths::chatTyping(const QString& chatId) {
    return chat(chatId).collection(QStringLiteral("typing"));
}

backend::DocumentReference FirestorePaths::chatTypingUser(const QString& chatId, const QString& uid) {
    return chatTyping(chatId).doc(uid);
}

backend::CollectionReference FirestorePaths::statuses() { return db().collection(QStringLiteral("statuses")); }

backend::DocumentReference FirestorePaths::status(const QString& statusId) { return statuses().doc(statusId); }

backend::CollectionReference FirestorePaths::meetings() { return db().collection(QStringLiteral("meetings")); }

backend::DocumentReference FirestorePaths::meeting(const QString& meetingId) { return meetings().doc(meetingId); }

backend::CollectionReference FirestorePaths::calls() { return db().collection(QStringLiteral("calls")); }

backend::DocumentReference FirestorePaths::call(const QString& callId) { return calls().doc(callId); }

backend::CollectionReference FirestorePaths::announcements() {
    return db().collection(QStringLiteral("announcements"));
}

backend::CollectionReference FirestorePaths::events() { return db().collection(QStringLiteral("events")); }

bool FirestorePaths::isValidId(const QString& id) { return backend::path::isValidSegment(id); }
