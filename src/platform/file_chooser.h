#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

struct PickedFile {
    QString path;
    QString name;
    // The content, when the caller asked for it.
    std::optional<QByteArray> bytes;
};

// How a picked or photographed image is handed back. With any limit or quality set the
// image is re-encoded as JPEG, scaled down into the limits (never up).
struct ImagePickOptions {
    int maxWidth = 0;
    int maxHeight = 0;
    int jpegQuality = 0;

    [[nodiscard]] bool reencodes() const {
        return maxWidth > 0 || maxHeight > 0 || jpegQuality > 0;
    }
};

// The system's file chooser and pickers. Every pick gives none when the user cancels.
class FileChooser {
public:
    virtual ~FileChooser() = default;

    [[nodiscard]] static FileChooser& instance();

    // Extensions without the dot ("pdf"); an empty list allows every file.
    virtual QCoro::Task<std::optional<PickedFile>> pickFile(QStringList extensions,
                                                            bool readContents) = 0;
    virtual QCoro::Task<std::optional<PickedFile>> pickImage(ImagePickOptions options = {}) = 0;
    virtual QCoro::Task<std::optional<PickedFile>> pickVideo() = 0;
    [[nodiscard]] virtual bool hasCamera() const = 0;
    // Fails with UnavailableError without a camera.
    virtual QCoro::Task<std::optional<PickedFile>> takePhoto(ImagePickOptions options = {}) = 0;
};

}  // namespace platform
