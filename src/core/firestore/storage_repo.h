#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include "core/firestore/firestore_paths.h"

namespace backend {
class Backend;
}

// What an upload gives back.
struct StorageUploadResult final {
    QString downloadUrl;
};

// Uploads profile photos ("avatars/<uid>.jpg") and group photos ("group_avatars/<chatId>.jpg"),
// each replacing the previous photo at its path, and gives their download URLs. The file's
// bytes go as they are. Failures of the upload or the URL reach the caller unchanged.
class StorageRepo final {
public:
    StorageRepo();
    [[nodiscard]] static StorageRepo& instance();

    // "Not signed in" with nobody signed in.
    [[nodiscard]] QCoro::Task<StorageUploadResult> uploadAvatar(QString file);
    // "Not signed in" with nobody signed in; ArgumentError for an id that cannot be a chat's.
    [[nodiscard]] QCoro::Task<StorageUploadResult> uploadGroupAvatar(QString chatId, QString file);

private:
    [[nodiscard]] QCoro::Task<StorageUploadResult> uploadJpeg(QString objectPath, QString file);

    backend::Backend& backend_;
    const FirestorePaths paths_;
};
