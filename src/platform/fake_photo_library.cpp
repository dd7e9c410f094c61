/*
 * Plays a photo library: images and videos go through one save(), which either fails as scripted
 * or records the file.
 */
#include "platform/fake_photo_library.h"

#include <QFile>

#include "platform/platform_errors.h"

namespace platform {

QCoro::Task<PhotoAccess> FakePhotoLibrary::requestAccess() {
    ++requests_;
    access_ = afterRequest_;
    co_return access_;
}

QCoro::Task<QString> FakePhotoLibrary::saveImage(QString path, QString album) {
    co_return save(path, album, false);
}

QCoro::Task<QString> FakePhotoLibrary::saveVideo(QString path, QString album) {
    co_return save(path, album, true);
}

QString FakePhotoLibrary::save(const QString& path, const QString& album, bool video) {
    // Raised before the access check, so it wins even when access is denied.
    if (saveFailure_) std::rethrow_exception(saveFailure_);
    if (access_ == PhotoAccess::denied)
        throw PermissionDeniedError(QStringLiteral("Photo library access denied (fake)"));
    QFile file(path);
    // Read now, as the caller may delete the file afterwards; one that can't be opened is recorded
    // with empty bytes.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    saved_.append(SavedMedia{path, album, video, bytes, QFile::permissions(path)});
    // Album "Trip" and path "/tmp/a.jpg" give "Trip/a.jpg".
    return album + u'/' + path.section(u'/', -1);
}

}  // namespace platform
