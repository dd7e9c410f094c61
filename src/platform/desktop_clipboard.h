/*
 * Puts text or files on the desktop's clipboard and reads text or a picture back, if there is one.
 */
#pragma once

#include "platform/clipboard.h"

namespace platform {

class DesktopClipboard final : public Clipboard {
public:
    QCoro::Task<> setText(QString text) override;
    QCoro::Task<> setFiles(QStringList paths) override;
    QCoro::Task<std::optional<QString>> text() override;
    QCoro::Task<std::optional<QImage>> image() override;
};

}  // namespace platform
