#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <optional>

// A user found by a link, as far as opening a chat with them needs.
struct LinkedUser final {
    QString uid;
    QString username;
    QString displayName;
    QString phoneE164;
    bool onlineNow = false;
};

// A chat found by a group link.
struct LinkedChat final {
    QString id;
    std::optional<QString> title;
    QStringList memberIds;
};

// What the link pages look up: users by username, chats by id, the direct chat with a user,
// the signed-in user and the phone-book name of a number, from the users and chats
// repositories and the contact book unless a test provides its own through the environment.
class DeepLinkDirectory {
public:
    virtual ~DeepLinkDirectory() = default;

    [[nodiscard]] static DeepLinkDirectory& instance();

    // `username`: trimmed, without "@", lower case, and a valid id.
    [[nodiscard]] virtual QCoro::Task<std::optional<LinkedUser>> fetchByUsername(
        QString username) = 0;
    // The id of the direct chat with the user, created when there is none.
    [[nodiscard]] virtual QCoro::Task<QString> createOrGetDirect(QString peerUid) = 0;
    // None for a chat that does not exist or a group that was deleted.
    [[nodiscard]] virtual QCoro::Task<std::optional<LinkedChat>> getChat(QString chatId) = 0;
    [[nodiscard]] virtual std::optional<QString> currentUid() const = 0;
    [[nodiscard]] virtual std::optional<QString> contactNameFor(const QString& phone) const = 0;
};
