#include "routes/share_location.h"

#include <QFileInfo>
#include <QUrl>

#include "core/sharing/mime_types.h"

std::optional<ShareTargetFile> shareFileFromLocation(const QString& location) {
    const QUrl url(location, QUrl::TolerantMode);
    if (url.scheme() != QLatin1String("file") || url.path().isEmpty()) return std::nullopt;
    ShareTargetFile file;
    file.path = url.toLocalFile();
    // A location from outside picks the path: only a regular file that can be read is
    // shared (a directory, a device or a pipe is no file to send, and /dev/zero never ends).
    const QFileInfo info(file.path);
    if (!info.isFile() || !info.isReadable()) return std::nullopt;
    file.path = info.absoluteFilePath();
    const QStringList segments = url.path().split(u'/', Qt::SkipEmptyParts);
    file.name = segments.isEmpty() ? QStringLiteral("shared") : segments.last();
    const int dot = file.name.lastIndexOf(u'.');
    if (dot >= 0) file.mimeType = mimeTypeOfExtension(file.name.mid(dot + 1).toLower());
    return file;
}
