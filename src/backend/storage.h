#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "backend/errors.h"

namespace backend {

struct UploadMetadata {
    QString contentType;
    QMap<QString, QString> customMetadata;
};

struct UploadProgress {
    qint64 bytesTransferred = 0;
    qint64 totalBytes = 0;
};

// A running upload: progress, cancel, and its result. Cancelling makes the result fail
// with BackendError("cancelled").
class UploadTask {
public:
    virtual ~UploadTask() = default;
    virtual void onProgress(std::function<void(const UploadProgress&)> callback) = 0;
    virtual void cancel() = 0;
    // The object's full path once stored.
    virtual QCoro::Task<QString> result() = 0;
};

// The file storage client. Object paths are checked like document paths.
class Storage {
public:
    virtual ~Storage() = default;

    [[nodiscard]] virtual std::shared_ptr<UploadTask> putFile(QString objectPath, QString localFile,
                                                              UploadMetadata metadata) = 0;
    [[nodiscard]] virtual std::shared_ptr<UploadTask> putData(QString objectPath, QByteArray data,
                                                              UploadMetadata metadata) = 0;
    // A new URL for every upload.
    virtual QCoro::Task<QString> downloadUrl(QString objectPath) = 0;
    // The object path a download URL of this storage points at; none for other URLs.
    [[nodiscard]] virtual std::optional<QString> objectPathFromUrl(const QString& url) const = 0;
    // True when the URL belongs to this storage (attachments are accepted only from it).
    [[nodiscard]] virtual bool isStorageUrl(const QString& url) const = 0;
    // The object's bytes; fails with "resource-exhausted" past maxBytes.
    virtual QCoro::Task<QByteArray> getData(QString objectPath, qint64 maxBytes) = 0;
    virtual QCoro::Task<UploadMetadata> getMetadata(QString objectPath) = 0;
    virtual QCoro::Task<> deleteObject(QString objectPath) = 0;
};

}  // namespace backend
