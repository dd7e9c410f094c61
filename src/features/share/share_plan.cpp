/*
 * Stateless rules for a share: what kind of message a file becomes, whether its path can be read,
 * and how the page words its progress and result.
 */
#include "features/share/share_plan.h"

#include <QFileInfo>

namespace share_plan {

// A missing type becomes an empty string, matches no prefix and ends as a document. The slash
// belongs to the prefix, so "imagex/foo" is no image.
FsMsgType messageType(const std::optional<QString>& mimeType) {
    const QString mime = mimeType.value_or(QString()).toLower();
    if (mime.startsWith(QLatin1String("image/"))) return FsMsgType::Image;
    if (mime.startsWith(QLatin1String("video/"))) return FsMsgType::Video;
    if (mime.startsWith(QLatin1String("audio/"))) return FsMsgType::Audio;
    return FsMsgType::Doc;
}

// A blank type counts as none; " Image/PNG " is stored as "image/png".
QString storedMimeType(const std::optional<QString>& mimeType) {
    const QString mime = mimeType.value_or(QString()).trimmed().toLower();
    return mime.isEmpty() ? QStringLiteral("application/octet-stream") : mime;
}

bool allImages(const QList<IncomingShareFile>& files) {
    // Without this the loop would find no counterexample and call an empty share all images.
    if (files.isEmpty()) return false;
    for (const IncomingShareFile& f : files) {
        if (messageType(f.mimeType) != FsMsgType::Image) return false;
    }
    return true;
}

std::optional<QString> unusableReason(const QString& path) {
    // The order decides the wording: a missing path is no regular file either, but is reported as
    // not accessible. QFileInfo follows symbolic links, so a link to a regular file passes.
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("shared file not accessible (content URI)");
    if (!info.isFile()) return QStringLiteral("not a regular file");
    if (!info.isReadable()) return QStringLiteral("file not readable");
    return std::nullopt;
}

QString sharingText(int files, int chats) {
    return QStringLiteral("Sharing %1 file(s) to %2 chats…").arg(files).arg(chats);
}

QString postedText(int files) {
    QString text = QStringLiteral("Posted to your Status");
    // Three files give "the other 2 were skipped"; a single file gets no addition.
    if (files > 1)
        text +=
            QStringLiteral(" (the other %1 were skipped — Status takes one image)").arg(files - 1);
    return text;
}

QString title(int selectedChats) {
    return selectedChats > 0 ? QStringLiteral("%1 selected").arg(selectedChats)
                             : QStringLiteral("Share to Zelqo");
}

QString buttonLabel(bool sending, int selectedChats) {
    return sending ? QStringLiteral("Sending…") : QStringLiteral("Send to %1").arg(selectedChats);
}

}  // namespace share_plan
