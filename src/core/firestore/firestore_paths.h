#pragma once

#include <QString>

#include "backend/references.h"

namespace backend {
class Firestore;
}

// References of the program's documents in one database. A repository holds one built from
// the backend it was given. An id that is not a valid path segment gives a reference whose
// every operation fails before anything is touched.
class FirestorePaths final {
public:
    explicit FirestorePaths(backend::Firestore& db) : db_(&db) {}
    // The current environment's database, for code at the edges that holds no backend
    // (routes, tests).
    [[nodiscard]] static FirestorePaths current();

    [[nodiscard]] backend::CollectionReference users() const;
    [[nodiscard]] backend::DocumentReference user(const QString& uid) const;
    [[nodiscard]] backend::CollectionReference usernames() const;
    [[nodiscard]] backend::DocumentReference username(const QString& name) const;  // lower-cased
    [[nodiscard]] backend::CollectionReference chats() const;
    [[nodiscard]] backend::DocumentReference chat(const QString& chatId) const;
    [[nodiscard]] backend::CollectionReference chatMessages(const QString& chatId) const;
    [[nodiscard]] backend::DocumentReference chatMessage(const QString& chatId,
                                                         const QString& messageId) const;
    [[nodiscard]] backend::CollectionReference chatMembers(const QString& chatId) const;
    [[nodiscard]] backend::DocumentReference chatMember(const QString& chatId,
                                                        const QString& uid) const;
    [[nodiscard]] backend::CollectionReference chatTyping(const QString& chatId) const;
    [[nodiscard]] backend::DocumentReference chatTypingUser(const QString& chatId,
                                                            const QString& uid) const;
    [[nodiscard]] backend::CollectionReference statuses() const;
    [[nodiscard]] backend::DocumentReference status(const QString& statusId) const;
    [[nodiscard]] backend::CollectionReference meetings() const;
    [[nodiscard]] backend::DocumentReference meeting(const QString& meetingId) const;
    [[nodiscard]] backend::CollectionReference calls() const;
    [[nodiscard]] backend::DocumentReference call(const QString& callId) const;
    [[nodiscard]] backend::CollectionReference announcements() const;
    [[nodiscard]] backend::CollectionReference events() const;
    [[nodiscard]] backend::CollectionReference publishedSessions() const;

    // True when `id` can stand as one path segment (ids from links and typed text are
    // checked with it first, and a bad one reads as "not found").
    [[nodiscard]] static bool isValidId(const QString& id);

private:
    backend::Firestore* db_;
};
