#include "platform/picked_image.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include "base/errors.h"
#include "base/random.h"
#include "platform/file_chooser.h"

namespace platform {
namespace {

constexpr int kDefaultQuality = 90;

// Only the pixels, one for one in sRGB on white.
QImage bare(QImage image) {
    if (image.isNull()) return image;
    // A file named "…@2x" reads at a ratio of 2; the pixels are wanted one for one.
    image.setDevicePixelRatio(1.0);
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb)) {
        image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    }
    // Painted onto a new image: the encoders write a decoded image's text entries and colour
    // profile back out, and transparency has no place in a JPEG.
    QImage pixels(image.size(), QImage::Format_RGB32);
    pixels.fill(Qt::white);
    QPainter painter(&pixels);
    painter.drawImage(0, 0, image);
    painter.end();
    return pixels;
}

QImage upright(QImageReader& reader) {
    reader.setAutoTransform(true);
    return bare(reader.read());
}

QImage scaledInto(const QImage& image, int maxW, int maxH) {
    if (image.width() <= maxW && image.height() <= maxH) return image;
    return image.scaled(maxW, maxH, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

QImage PickedImage::readUpright(QIODevice* device) {
    QImageReader reader(device);
    return upright(reader);
}

QImage PickedImage::readUpright(const QString& path) {
    QImageReader reader(path);
    return upright(reader);
}

QString PickedImage::writeJpeg(const QImage& image, const ImagePickOptions& options,
                               const QString& folder, const QString& baseName) {
    const QImage pixels = bare(image);
    const int maxW = options.maxWidth > 0 ? options.maxWidth : pixels.width();
    const int maxH = options.maxHeight > 0 ? options.maxHeight : pixels.height();
    const QImage out = scaledInto(pixels, maxW, maxH);
    // Distinct names: two picks of one file must not overwrite each other's copy.
    const QString path =
        folder + u'/' + baseName + u'-' + base::randomId(8) + QStringLiteral(".jpg");
    const int quality = options.jpegQuality > 0 ? options.jpegQuality : kDefaultQuality;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        !out.save(&file, "JPEG", quality)) {
        file.remove();
        throw base::Error(QStringLiteral("Couldn't write the image ") + path);
    }
    return path;
}

std::optional<QByteArray> PickedImage::toJpeg(const QByteArray& bytes, int maxSide, int quality) {
    QBuffer in;
    in.setData(bytes);
    const QImage image = readUpright(&in);
    if (image.isNull()) return std::nullopt;
    const QImage out = scaledInto(image, maxSide, maxSide);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!out.save(&buffer, "JPEG", quality)) return std::nullopt;
    return jpeg;
}

QString PickedImage::prepare(const QString& path, const ImagePickOptions& options,
                             const QString& folder) {
    if (!options.reencodes()) return path;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw base::Error(QStringLiteral("Couldn't read the image: ") + reader.errorString());
    return writeJpeg(image, options, folder, QFileInfo(path).completeBaseName());
}

}  // namespace platform
