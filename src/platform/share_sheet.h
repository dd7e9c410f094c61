#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

namespace platform {

struct ShareFile {
    QString path;
    QString mimeType;
};

// How a share ended. A desktop without a share sheet copies what was shared to the
// clipboard; the caller then tells the user so.
enum class ShareOutcome { shared, copiedToClipboard };

class ShareSheet {
public:
    virtual ~ShareSheet() = default;

    [[nodiscard]] static ShareSheet& instance();

    virtual QCoro::Task<ShareOutcome> shareText(QString text, QString subject = {}) = 0;
    // Fails when a file is missing.
    virtual QCoro::Task<ShareOutcome> shareFiles(QList<ShareFile> files, QString subject = {}) = 0;
};

}  // namespace platform
