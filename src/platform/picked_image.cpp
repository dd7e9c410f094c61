#include "platform/picked_image.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "base/errors.h"
#include "base/random.h"
#include "platform/file_chooser.h"

namespace platform {
namespace {

constexpr int kDefaultQuality = 90;

}  // namespace

QString PickedImage::writeJpeg(const QImage& image, const ImagePickOptions& options,
                               const QString& folder, const QString& baseName) {
    QImage out = image;
    const int maxW = options.maxWidth > 0 ? options.maxWidth : out.width();
    const int maxH = options.maxHeight > 0 ? options.maxHeight : out.height();
    if (out.width() > maxW || out.height() > maxH) {
        out = out.scaled(maxW, maxH, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // Distinct names: two picks of one file must not overwrite each other's copy.
    const QString path =
        folder + u'/' + baseName + u'-' + base::randomId(8) + QStringLiteral(".jpg");
    const int quality = options.jpegQuality > 0 ? options.jpegQuality : kDefaultQuality;
    if (!out.convertToFormat(QImage::Format_RGB32).save(path, "JPEG", quality)) {
        throw base::Error(QStringLiteral("Couldn't write the image ") + path);
    }
    return path;
}

std::optional<QByteArray> PickedImage::toJpeg(const QByteArray& bytes, int maxSide, int quality) {
    QBuffer in;
    in.setData(bytes);
    QImageReader reader(&in);
    reader.setAutoTransform(true);  // the photo stands as it was taken once its metadata is gone
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    if (image.width() > maxSide || image.height() > maxSide) {
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", quality))
        return std::nullopt;
    return out;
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
