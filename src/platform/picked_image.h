#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class QImage;

namespace platform {

struct ImagePickOptions;

// Writes a picked image as the pick options ask: scaled into the limits and encoded as
// JPEG into `folder`. Gives the written file's path.
class PickedImage final {
public:
    [[nodiscard]] static QString writeJpeg(const QImage& image, const ImagePickOptions& options,
                                           const QString& folder, const QString& baseName);
    // Decodes image bytes of any format and encodes them as JPEG scaled into `maxSide` (never
    // up), which also drops the camera's metadata; none when the bytes are no image.
    [[nodiscard]] static std::optional<QByteArray> toJpeg(const QByteArray& bytes, int maxSide,
                                                          int quality);
    // Reads `path` and writes it as above, unless the options keep the original.
    [[nodiscard]] static QString prepare(const QString& path, const ImagePickOptions& options,
                                         const QString& folder);
};

}  // namespace platform
