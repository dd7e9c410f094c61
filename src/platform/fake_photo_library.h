#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QList>
#include <exception>

#include "platform/photo_library.h"

namespace platform {

// A save as the library took it: the file's content and permissions when it was handed over.
struct SavedMedia {
    QString path;
    QString album;
    bool video = false;
    QByteArray bytes;
    QFileDevice::Permissions permissions;
};

// Access starts as `initial` and becomes `afterRequest` once requested; saves are
// recorded, and refused while access is not granted.
class FakePhotoLibrary final : public PhotoLibrary {
public:
    QCoro::Task<PhotoAccess> checkAccess() override { co_return access_; }
    QCoro::Task<PhotoAccess> requestAccess() override;
    QCoro::Task<QString> saveImage(QString path, QString album) override;
    QCoro::Task<QString> saveVideo(QString path, QString album) override;

    void setAccess(PhotoAccess initial, PhotoAccess afterRequest) {
        access_ = initial;
        afterRequest_ = afterRequest;
    }
    void setSaveFailure(std::exception_ptr error) { saveFailure_ = std::move(error); }
    [[nodiscard]] const QList<SavedMedia>& saved() const { return saved_; }
    [[nodiscard]] int requestCount() const { return requests_; }

private:
    QString save(const QString& path, const QString& album, bool video);

    PhotoAccess access_ = PhotoAccess::granted;
    PhotoAccess afterRequest_ = PhotoAccess::granted;
    std::exception_ptr saveFailure_;
    QList<SavedMedia> saved_;
    int requests_ = 0;
};

}  // namespace platform
