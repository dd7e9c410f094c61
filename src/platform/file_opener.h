#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

namespace platform {

// Opens a local file in the application the desktop associates with its type.
class FileOpener {
public:
    virtual ~FileOpener() = default;

    [[nodiscard]] static FileOpener& instance();

    // True when the desktop reported that it opened the file; false for a missing file.
    virtual QCoro::Task<bool> openFile(QString path, QString mimeType = {}) = 0;
};

}  // namespace platform
