#pragma once

#include "backend/storage.h"

namespace backend::remote {

class ServerLink;

// The file storage as the backend's server keeps it. An upload sends its bytes in pieces over
// the connection, a few at a time, with progress after each; when the connection is lost it
// goes on where the server's copy stopped once the connection is back. Download URLs are the
// server's (`file:` URLs of its storage on this machine), told apart from others by the
// storage folder the server names at its welcome.
class RemoteStorage final : public Storage {
public:
    explicit RemoteStorage(ServerLink& link);
    ~RemoteStorage() override;

    [[nodiscard]] std::shared_ptr<UploadTask> putFile(QString objectPath, QString localFile,
                                                      UploadMetadata metadata) override;
    [[nodiscard]] std::shared_ptr<UploadTask> putData(QString objectPath, QByteArray data,
                                                      UploadMetadata metadata) override;
    QCoro::Task<QString> downloadUrl(QString objectPath) override;
    [[nodiscard]] std::optional<QString> objectPathFromUrl(const QString& url) const override;
    [[nodiscard]] bool isStorageUrl(const QString& url) const override;
    QCoro::Task<QByteArray> getData(QString objectPath, qint64 maxBytes) override;
    QCoro::Task<UploadMetadata> getMetadata(QString objectPath) override;
    QCoro::Task<> deleteObject(QString objectPath) override;

private:
    [[nodiscard]] QString root() const;

    ServerLink& link_;
};

}  // namespace backend::remote
