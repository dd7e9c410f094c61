#pragma once

#include <QStringList>

class QImage;
class QString;

namespace platform {

// Reads QR codes with zxing-cpp.
class QrDecoder final {
public:
    // The texts of every QR code found in the image, in reading order.
    [[nodiscard]] static QStringList decode(const QImage& image);
    // Fails with base::Error when the file is not a readable image.
    [[nodiscard]] static QStringList decodeFile(const QString& path);
};

}  // namespace platform
