#include "platform/desktop_file_opener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace platform {

QCoro::Task<bool> DesktopFileOpener::openFile(QString path, QString mimeType) {
    // The desktop picks the application from the file itself; the type is a hint only.
    const QFileInfo info(path);
    if (!info.isFile()) co_return false;
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

}  // namespace platform
