#include "routes/share_location.h"

#include <QFileInfo>
#include <QHash>
#include <QUrl>

std::optional<QString> mimeFromExt(const QString& extension) {
    static const QHash<QString, QString> kTypes = {
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("docx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("xlsx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("pptx"),
         QStringLiteral(
             "application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QStringLiteral("dcm"), QStringLiteral("application/dicom")},
    };
    const auto it = kTypes.constFind(extension);
    if (it == kTypes.constEnd()) return std::nullopt;
    return *it;
}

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
    if (dot >= 0) file.mimeType = mimeFromExt(file.name.mid(dot + 1).toLower());
    return file;
}
