#include "core/firestore/storage_repo.h"

#include <QFile>
#include <memory>

#include "backend/backend.h"
#include "backend/storage.h"
#include "base/environment.h"
#include "base/errors.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/firestore_paths.h"
#include "platform/picked_image.h"

namespace {

constexpr int kAvatarMaxSide = 1024;
constexpr int kAvatarQuality = 85;

// The object's download URL once the upload has stored it; a new one for every upload.
QCoro::Task<StorageUploadResult> urlOnceStored(backend::Storage* storage,
                                               std::shared_ptr<backend::UploadTask> upload) {
    const QString stored = co_await upload->result();
    StorageUploadResult result;
    result.downloadUrl = co_await storage->downloadUrl(stored);
    co_return result;
}

}  // namespace

StorageRepo::StorageRepo() : backend_(backend::Backend::instance()), paths_(backend_.firestore()) {}

StorageRepo& StorageRepo::instance() {
    return base::Environment::current().get<StorageRepo>();
}

QCoro::Task<StorageUploadResult> StorageRepo::uploadJpeg(QString objectPath, QString file) {
    backend::Storage& storage = backend_.storage();
    co_return co_await urlOnceStored(
        &storage, storage.putFile(objectPath, file,
                                  backend::UploadMetadata{QStringLiteral("image/jpeg"), {}}));
}

QCoro::Task<StorageUploadResult> StorageRepo::uploadAvatar(QString file) {
    const QString me = requireUid(backend_);
    // Stored as what its label says: a JPEG of at most 1024 px, without the camera's metadata.
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw base::ArgumentError(QStringLiteral("Couldn't read ") + file);
    const std::optional<QByteArray> jpeg =
        platform::PickedImage::toJpeg(in.readAll(), kAvatarMaxSide, kAvatarQuality);
    if (!jpeg) throw base::ArgumentError(QStringLiteral("The picked file is not an image"));
    backend::Storage& storage = backend_.storage();
    const QString objectPath = QStringLiteral("avatars/") + me + QStringLiteral(".jpg");
    co_return co_await urlOnceStored(
        &storage, storage.putData(objectPath, *jpeg,
                                  backend::UploadMetadata{QStringLiteral("image/jpeg"), {}}));
}

QCoro::Task<StorageUploadResult> StorageRepo::uploadGroupAvatar(QString chatId, QString file) {
    (void)requireUid(backend_);
    // The id becomes part of the object path: "a/b" or ".." must not reach another object.
    if (!FirestorePaths::isValidId(chatId)) {
        throw base::ArgumentError(QStringLiteral("Invalid chat id: ") + chatId);
    }
    co_return co_await uploadJpeg(
        QStringLiteral("group_avatars/") + chatId + QStringLiteral(".jpg"), file);
}
