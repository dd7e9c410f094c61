#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "backend/local/rules.h"
#include "backend/storage.h"

namespace backend::local {

class Engine;

// The file storage of the embedded backend: every object is a file under the backend
// folder ("storage/o/<token>/<object path>"), its metadata a row of the shared database.
// Each upload gets a new random token, so a download URL — the object's `file:` URL — is
// new for every upload and stops working once the object is replaced or deleted.
//
// Every read and write follows the document the object belongs to (storage_rules.h); an
// object is replaced or deleted only by the account that stored it (or the stand-in itself),
// within its place's size cap and its member's quota.
class LocalStorage final : public Storage {
public:
    LocalStorage(std::shared_ptr<Engine> engine, std::function<Identity()> who);
    ~LocalStorage() override;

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

    // The bytes an upload writes between two progress reports.
    static constexpr qint64 kChunkBytes = 256 * 1024;
    // The stand-in's own clean-up: removes every object whose path begins with `prefix`
    // (with Keep::Referenced, only those that no message refers to); how many.
    enum class Keep { Nothing, Referenced };
    int removeObjectsUnder(const QString& prefix, Keep keep = Keep::Nothing);
    // Removes an object that no message refers to any more; whether it did.
    bool removeIfUnreferenced(const QString& objectPath);
    // Whose upload the object is (empty: the stand-in's own); none when there is no object.
    [[nodiscard]] std::optional<QString> uploaderOf(const QString& objectPath) const;
    // Where the objects live.
    [[nodiscard]] QString root() const;

    // An upload whose bytes arrive from elsewhere (a client of the backend's server): the
    // caller's right to store `objectPath` and its size are judged first (checkUpload), the
    // bytes go into a file of `incomingFolder()`, and adoptUpload stores that file as the
    // object after judging again. Each throws as putFile's result would fail.
    void checkUpload(const QString& objectPath, qint64 totalBytes);
    [[nodiscard]] QString incomingFolder() const;
    QString adoptUpload(const QString& objectPath, const QString& incomingFile,
                        const UploadMetadata& metadata);

    struct Impl;

private:
    std::shared_ptr<Impl> d_;
};

}  // namespace backend::local
