#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

namespace platform {

enum class PhotoAccess { granted, limited, denied };

// The user's photo library: images and videos saved into named albums.
class PhotoLibrary {
public:
    virtual ~PhotoLibrary() = default;

    [[nodiscard]] static PhotoLibrary& instance();

    [[nodiscard]] virtual QCoro::Task<PhotoAccess> checkAccess() = 0;
    virtual QCoro::Task<PhotoAccess> requestAccess() = 0;
    // Copies the file into the album and gives the saved copy's path. Fails with a
    // permission error when the library cannot be written.
    virtual QCoro::Task<QString> saveImage(QString path, QString album) = 0;
    virtual QCoro::Task<QString> saveVideo(QString path, QString album) = 0;
};

}  // namespace platform
