/*
 * Shares by copying: text or file paths go to the clipboard, and the outcome tells the caller so,
 * letting the interface say what happened.
 */
#include "platform/desktop_share_sheet.h"

#include <QFileInfo>

#include "platform/clipboard.h"
#include "platform/platform_errors.h"

namespace platform {

DesktopShareSheet::DesktopShareSheet(Clipboard& clipboard) : clipboard_(clipboard) {}

QCoro::Task<ShareOutcome> DesktopShareSheet::shareText(QString text, QString subject) {
    co_await clipboard_.setText(text);
    co_return ShareOutcome::copiedToClipboard;
}

QCoro::Task<ShareOutcome> DesktopShareSheet::shareFiles(QList<ShareFile> files, QString subject) {
    if (files.isEmpty()) throw base::ArgumentError(QStringLiteral("Nothing to share"));
    QStringList paths;
    for (const ShareFile& file : files) {
        // All files are checked before the clipboard is touched, so one missing file leaves its
        // content as it was. A folder fails here too.
        if (!QFileInfo(file.path).isFile())
            throw base::Error(QStringLiteral("File not found: ") + file.path);
        paths.append(file.path);
    }
    co_await clipboard_.setFiles(paths);
    co_return ShareOutcome::copiedToClipboard;
}

}  // namespace platform
