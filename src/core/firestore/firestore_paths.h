#pragma once

#include <QString>

#include "backend/references.h"

// References of the program's documents in its one database. An id that is not a valid
// path segment gives a reference whose every operation fails before anything is touched.
class FirestorePaths final {
public:
    FirestorePaths() = delete;

    [[nodiscard]] static backend::CollectionReference users();
    [[nodiscard]] static backend::DocumentReference user(const QString& uid);
    [[nodiscard]] static backend::CollectionReference usernames();
    [[nodiscard]] static backend::DocumentReference username(const QString& name);  // lower-cased
    [[nodiscard]] static backend::CollectionReference chats();
    [[nodiscard]] static backend::DocumentReference chat(const QString& chatId);
    [[nodiscard]] static backend::CollectionReference chatMessages(const QString& chatId);
    [[nodiscard]] static backend::DocumentReference chatMessage(const QString& chatId, const QString& messageId);
    [[nodiscard]] static backend::CollectionReference chatMembers(const QString& chatId);
    [[nodiscard]] static backend::DocumentReference chatMember(const QString& chatId, const QString& uid);
    [[nodiscard]] static backend::CollectionReference chatTyping(const QString& chatId);
    [[nodiscard]] static backend::DocumentReference chatTypingUser(const QString& chatId, const QString& uid);
    [[nodiscard]] static backend::CollectionReference statuses();
    [[nodiscard]] static backend::DocumentReference status(const QString& statusId);
    [[nodiscard]] static backend::CollectionReference meetings();
    [[nodiscard]] static backend::DocumentReference meeting(const QString& meetingId);
    [[nodiscard]] static backend::CollectionReference calls();
    [[nodiscard]] static backend::DocumentReference call(const QString& callId);
    [[nodiscard]] static backend::CollectionReference announcements();
    [[nodiscard]] static backend::CollectionReference events();

    // True when `id` can stand as one path segment (ids from links and typed text are
    // checked with it first, and a bad one reads as "not found").
    [[nodiscard]] static bool isValidId(const QString& id);
};
