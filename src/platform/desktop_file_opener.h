/*
 * Opens an existing local file with the application the desktop chooses for it.
 */
#pragma once

#include "platform/file_opener.h"

namespace platform {

class DesktopFileOpener final : public FileOpener {
public:
    QCoro::Task<bool> openFile(QString path, QString mimeType) override;
};

}  // namespace platform
