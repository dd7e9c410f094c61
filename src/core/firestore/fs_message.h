#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "backend/snapshots.h"
#include "backend/value.h"
#include "base/date_time.h"

// Kinds of message, stored by name in "type".
enum class FsMsgType { Text, Image, Video, Doc, Dicom, Audio, Location, Contact, System };

// State of an attachment upload. Only "uploading" and "failed" are stored; an uploaded
// message has no "uploadStatus".
enum class FsUploadStatus { Uploading, Uploaded, Failed };

[[nodiscard]] QString fsMsgTypeName(FsMsgType type);
[[nodiscard]] QString fsUploadStatusName(FsUploadStatus status);

// A message as read from chats/{chatId}/messages/{id}. The chat id is the reader's, not a
// stored field. Built anew for every snapshot.
struct FsMessage final {
    QString id;
    QString chatId;
    QString senderId;
    std::optional<QString> body;  // removed when the message is deleted
    FsMsgType type = FsMsgType::Text;
    std::optional<QString> replyToId;
    std::optional<QString> replyToBody;
    std::optional<QString> replyToSenderId;
    std::optional<FsMsgType> replyToType;
    std::optional<QString> replyToAttachmentUrl;
    std::optional<QString> attachmentUrl;
    std::optional<QString> attachmentName;
    std::optional<qint64> attachmentSizeBytes;
    std::optional<QString> mimeType;
    std::optional<QString> thumbnailUrl;
    std::optional<QString> previewUrl;  // written by the backend only
    bool isDeleted = false;
    QStringList starredBy;
    base::DateTime createdAt;  // a document without one reads with the reader's local now
    std::optional<base::DateTime> editedAt;
    FsUploadStatus uploadStatus = FsUploadStatus::Uploaded;
    double uploadProgress = 1.0;
    std::optional<QString> uploadError;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<base::DateTime> liveEndsAt;
    std::optional<base::DateTime> liveStoppedAt;

    // The id is the last segment of the snapshot's path.
    [[nodiscard]] static FsMessage fromDoc(const backend::DocumentSnapshot& doc,
                                           const QString& chatId);
    // The fields a send writes; upload and location state belong to their own writers.
    [[nodiscard]] backend::Fields toMap() const;

    // A location message still being shared live by the local clock.
    [[nodiscard]] bool isLiveLocation() const;

    friend bool operator==(const FsMessage&, const FsMessage&) = default;

private:
    // Unknown names and none read as text.
    [[nodiscard]] static FsMsgType parseType(const std::optional<QString>& name);
};
