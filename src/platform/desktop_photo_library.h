#pragma once

#include "platform/photo_library.h"

namespace platform {

// The library is the user's Pictures folder; an album is a folder in it. A name taken
// already gets " (2)", " (3)" ... so a save never overwrites another picture.
class DesktopPhotoLibrary final : public PhotoLibrary {
public:
    explicit DesktopPhotoLibrary(QString picturesFolder);

    QCoro::Task<PhotoAccess> checkAccess() override;
    QCoro::Task<PhotoAccess> requestAccess() override;
    QCoro::Task<QString> saveImage(QString path, QString album) override;
    QCoro::Task<QString> saveVideo(QString path, QString album) override;

private:
    [[nodiscard]] PhotoAccess access() const;
    [[nodiscard]] QString save(const QString& path, const QString& album) const;

    const QString pictures_;
};

}  // namespace platform
