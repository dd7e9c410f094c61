/*
 * Finds QR codes in an image with zxing-cpp; decodeFile loads the image and passes it to decode,
 * which gives an empty list for a null image.
 */
#include "platform/qr_decoder.h"

#include <QImage>
#include <QImageReader>

// Must stand before the ZXing include, so that Result::text() gives UTF-8 in a std::string.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "base/errors.h"

namespace platform {

QStringList QrDecoder::decode(const QImage& image) {
    if (image.isNull()) return {};
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows gray's pixels, so gray must outlive it. Rows are padded to 4 bytes (width
    // 101 takes 104), hence the explicit row stride.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(),
                                ZXing::ImageFormat::Lum, int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    QStringList out;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid()) out.append(QString::fromStdString(result.text()));
    }
    return out;
}

QStringList QrDecoder::decodeFile(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw base::Error(QStringLiteral("Couldn't read the image: ") + reader.errorString());
    return decode(image);
}

}  // namespace platform
