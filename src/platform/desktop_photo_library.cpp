/*
 * Copies photos and videos into album folders below the Pictures folder. saveImage() and
 * saveVideo() both lead to save(), which checks the album name, the source and the folder access,
 * picks a free file name and copies in chunks. The source file stays where it is, and the caller
 * gets the path of the copy. Checking access also creates the Pictures folder if needed.
 */
#include "platform/desktop_photo_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/platform_errors.h"

namespace platform {
namespace {

// Counts up until a name is free: with cat.jpg and "cat (2).jpg" present the result is "cat
// (3).jpg". Only the last suffix is split off, so scan.tar.gz becomes "scan.tar (2).gz". A file
// called just .jpg has no base name and is saved as media.jpg.
QString freeName(const QDir& dir, const QFileInfo& source) {
    const QString base =
        source.completeBaseName().isEmpty() ? QStringLiteral("media") : source.completeBaseName();
    const QString suffix = source.suffix().isEmpty() ? QString() : u'.' + source.suffix();
    QString candidate = base + suffix;
    for (int n = 2; dir.exists(candidate); ++n)
        candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
    return dir.filePath(candidate);
}

}  // namespace

DesktopPhotoLibrary::DesktopPhotoLibrary(QString picturesFolder)
    : pictures_(std::move(picturesFolder)) {}

PhotoAccess DesktopPhotoLibrary::access() const {
    // mkpath() also succeeds when the folder already exists, so this fails only if it cannot be
    // made.
    if (!QDir().mkpath(pictures_)) return PhotoAccess::denied;
    return QFileInfo(pictures_).isWritable() ? PhotoAccess::granted : PhotoAccess::denied;
}

QCoro::Task<PhotoAccess> DesktopPhotoLibrary::checkAccess() {
    co_return access();
}

// A desktop asks nobody: the answer is whether the folder can be written.
QCoro::Task<PhotoAccess> DesktopPhotoLibrary::requestAccess() {
    co_return access();
}

QCoro::Task<QString> DesktopPhotoLibrary::saveImage(QString path, QString album) {
    co_return save(path, album);
}

QCoro::Task<QString> DesktopPhotoLibrary::saveVideo(QString path, QString album) {
    co_return save(path, album);
}

QString DesktopPhotoLibrary::save(const QString& path, const QString& album) const {
    // The album must be one folder directly below Pictures. An empty name or "." would mean
    // Pictures itself, and ".." or a separator would lead elsewhere.
    if (album.isEmpty() || album.contains(u'/') || album.contains(u'\\') ||
        album == QLatin1String("..") || album == QLatin1String(".")) {
        throw base::ArgumentError(QStringLiteral("Not an album name: ") + album);
    }
    const QFileInfo source(path);
    if (!source.isFile()) throw base::Error(QStringLiteral("File not found: ") + path);
    if (access() != PhotoAccess::granted) {
        throw PermissionDeniedError(QStringLiteral("The Pictures folder cannot be written: ") +
                                    pictures_);
    }
    const QDir albumDir(pictures_ + u'/' + album);
    if (!QDir().mkpath(albumDir.path())) {
        throw PermissionDeniedError(QStringLiteral("Couldn't create the album folder ") +
                                    albumDir.path());
    }
    const QString target = freeName(albumDir, source);
    // Another member's photos and scans: for this account's eyes only, whatever the umask.
    QFile out(target);
    QFile in(path);
    // The source is opened first, so an unreadable one leaves no empty file in the album.
    if (!in.open(QIODevice::ReadOnly))
        throw base::Error(QStringLiteral("Couldn't save into the album: ") + in.errorString());
    // NewOnly makes the open fail if another program took the name after freeName() looked, so an
    // existing file is never overwritten. The permissions are given at creation, before any
    // content is written.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw base::Error(QStringLiteral("Couldn't save into the album: ") + out.errorString());
    while (!in.atEnd()) {
        // Reads up to 1 MiB at a time, which keeps memory use flat for long videos; a file of 2.5
        // MiB takes three rounds.
        const QByteArray chunk = in.read(1 << 20);
        // An empty chunk before the end means a read error; without this test the loop would not
        // end. The partial copy is removed.
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            out.remove();
            throw base::Error(QStringLiteral("Couldn't save into the album: ") + out.errorString());
        }
    }
    // Written data may still sit in the buffer, so a full disk can show up only here, while the
    // copy can still be removed and reported.
    if (!out.flush()) {
        out.remove();
        throw base::Error(QStringLiteral("Couldn't save into the album: ") + out.errorString());
    }
    return target;
}

}  // namespace platform
