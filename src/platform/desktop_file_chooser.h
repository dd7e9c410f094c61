#pragma once

#include <QString>

#include "platform/file_chooser.h"

namespace platform {

// Qt's file dialogs, opened window-modal over the active window, and a small camera
// dialog for photos. Re-encoded images are written into `workFolder`.
class DesktopFileChooser final : public FileChooser {
public:
    explicit DesktopFileChooser(QString workFolder);

    QCoro::Task<std::optional<PickedFile>> pickFile(QStringList extensions,
                                                    bool readContents) override;
    QCoro::Task<std::optional<PickedFile>> pickImage(ImagePickOptions options) override;
    QCoro::Task<std::optional<PickedFile>> pickVideo() override;
    [[nodiscard]] bool hasCamera() const override;
    QCoro::Task<std::optional<PickedFile>> takePhoto(ImagePickOptions options) override;

    // The dialog's name filter for an extension list ("*.pdf *.PDF ...").
    [[nodiscard]] static QString nameFilter(const QStringList& extensions);

private:
    const QString workFolder_;
};

}  // namespace platform
