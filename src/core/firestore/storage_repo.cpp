#include "core/firestore/storage_repo.h"

#include <memory>

#include "backend/backend.h"
#include "backend/storage.h"
#include "base/environment.h"
#include "base/errors.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/firestore_paths.h"

StorageRepo::StorageRepo() : backend_(backend::Backend::instance()), paths_(backend_.firestore()) {}

StorageRepo& StorageRepo::instance() {
    return base::Environment::current().get<StorageRepo>();
}

QCoro::Task<StorageUploadResult> StorageRepo::uploadJpeg(QString objectPath, QString file) {
    backend::Storage& storage = backend_.storage();
    const std::shared_ptr<backend::UploadTask> upload = storage.putFile(
        objectPath, file, backend::UploadMetadata{QStringLiteral("image/jpeg"), {}});
    const QString stored = co_await upload->result();
    StorageUploadResult result;
    result.downloadUrl = co_await storage.downloadUrl(stored);
    co_return result;
}

QCoro::Task<StorageUploadResult> StorageRepo::uploadAvatar(QString file) {
    const QString me = requireUid(backend_);
    co_return co_await uploadJpeg(QStringLiteral("avatars/") + me + QStringLiteral(".jpg"), file);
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
