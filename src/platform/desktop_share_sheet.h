#pragma once

#include "platform/share_sheet.h"

namespace platform {

class Clipboard;

// This desktop has no share sheet: sharing puts the text, or the files, on the clipboard.
class DesktopShareSheet final : public ShareSheet {
public:
    explicit DesktopShareSheet(Clipboard& clipboard);

    QCoro::Task<ShareOutcome> shareText(QString text, QString subject) override;
    QCoro::Task<ShareOutcome> shareFiles(QList<ShareFile> files, QString subject) override;

private:
    Clipboard& clipboard_;
};

}  // namespace platform
