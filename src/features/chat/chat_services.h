#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

#include "core/firestore/fs_message.h"
#include "core/firestore/fs_user.h"

// What the conversation needs of the users repository and the attachment uploader, one
// line per operation. The environment provides it; tests put a scripted one in its place.
class ChatServices {
public:
    virtual ~ChatServices() = default;

    [[nodiscard]] static ChatServices& instance();
    // The one on the environment's users repository and upload coordinator.
    [[nodiscard]] static std::unique_ptr<ChatServices> makeDefault();

    [[nodiscard]] virtual std::optional<QString> currentUid() const = 0;
    // None when the user has no document.
    [[nodiscard]] virtual QCoro::Task<std::optional<FsUser>> fetchUser(QString uid) = 0;
    // Each gives the new message's id once its upload has begun.
    [[nodiscard]] virtual QCoro::Task<QString> startUploadFromBytes(
        QByteArray bytes, QString chatId, QString fileName, QString mimeType, FsMsgType type) = 0;
    [[nodiscard]] virtual QCoro::Task<QString> startUploadFromFile(QString chatId, QString filePath,
                                                                   QString fileName,
                                                                   QString mimeType,
                                                                   FsMsgType type) = 0;
    // A file made only to send (a voice note), deleted once its upload has completed.
    [[nodiscard]] virtual QCoro::Task<QString> startUploadFromTemporaryFile(
        QString chatId, QString filePath, QString fileName, QString mimeType, FsMsgType type) = 0;
    // Both act only on uploads this process holds.
    [[nodiscard]] virtual QCoro::Task<> cancelUpload(QString messageId) = 0;
    [[nodiscard]] virtual QCoro::Task<> retryUpload(QString messageId) = 0;
};
