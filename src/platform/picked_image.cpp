#include "platform/picked_image.h"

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

QString PickedImage::writeJpeg(const QImage& image, const ImagePickOptions& options, const QString& folder,
                               const QString& baseName) {
    QImage out = image;
    const int maxW = options.maxWidth > 0 ? options.maxWidth : out.width();
    const int maxH = options.maxHeight > 0 ? options.maxHeight : out.height();
    if (out.width() > maxW || out.height() > maxH) {
        out = out.scaled(maxW, maxH, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // Distinct names: two picks of one file must not overwrite each other's copy.
    const QString path = folder + u'/' + baseName + u'-' + base::randomId(8) + QStringLiteral(".jpg");
    const int quality = options.jpegQuality > 0 ? options.jpegQuality : kDefaultQuality;
    if (!out.convertToFormat(QImage::Format_RGB32).save(path, "JPEG", quality)) {
        throw base::Error(QStringLiteral("Couldn't write the image ") + path);
    }
    return path;
}

QString PickedImage::prepare(const QString& path, const ImagePickOptions& options, const QString& folder) {
    if (!options.reencodes()) return path;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) throw base::Error(QStringLiteral("Couldn't read the image: ") + reader.errorString());
    return writeJpeg(image, options, folder, QFileInfo(path).completeBaseName());
}

}  // namespace platform
