#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class QIODevice;
class QImage;

namespace platform {

struct ImagePickOptions;

// The one way a photo leaves this computer: read upright (its orientation tag applied) and
// encoded anew as JPEG from its pixels alone, so that none of the file's metadata (camera,
// place, comments, profile) goes with it.
class PickedImage final {
public:
    // The image of `device` standing as it was taken, as plain sRGB pixels on white; a null
    // image when the bytes are no image.
    [[nodiscard]] static QImage readUpright(QIODevice* device);
    [[nodiscard]] static QImage readUpright(const QString& path);
    // Writes a picked image as the pick options ask: scaled into the limits and encoded as
    // JPEG into `folder`, readable by this user only. Gives the written file's path.
    [[nodiscard]] static QString writeJpeg(const QImage& image, const ImagePickOptions& options,
                                           const QString& folder, const QString& baseName);
    // Decodes image bytes of any format and encodes them as above, scaled into `maxSide`
    // (never up); none when the bytes are no image.
    [[nodiscard]] static std::optional<QByteArray> toJpeg(const QByteArray& bytes, int maxSide,
                                                          int quality);
    // Reads `path` and writes it as above, unless the options keep the original.
    [[nodiscard]] static QString prepare(const QString& path, const ImagePickOptions& options,
                                         const QString& folder);
};

}  // namespace platform
