/*
 * Turns text into a square grid of dark and light modules with libqrencode. encode is the way in:
 * it runs the library, copies the grid into a QrCode through the private constructor and frees the
 * library's own result. isFinder then tells a drawer which modules belong to the corner patterns.
 */
#include "platform/qr_code.h"

#include <qrencode.h>

namespace platform {
namespace {

constexpr int kFinderSize = 7;

QRecLevel levelOf(QrErrorCorrection level) {
    switch (level) {
        case QrErrorCorrection::low:
            return QR_ECLEVEL_L;
        case QrErrorCorrection::medium:
            return QR_ECLEVEL_M;
        case QrErrorCorrection::quartile:
            return QR_ECLEVEL_Q;
        case QrErrorCorrection::high:
            return QR_ECLEVEL_H;
    }
    return QR_ECLEVEL_L;
}

}  // namespace

std::optional<QrCode> QrCode::encode(const QString& text, QrErrorCorrection level) {
    const QByteArray utf8 = text.toUtf8();
    // 8-bit mode keeps every character as it is; the reader takes the bytes as UTF-8.
    QRcode* code = QRcode_encodeData(int(utf8.size()),
                                     reinterpret_cast<const unsigned char*>(utf8.constData()), 0,
                                     levelOf(level));
    if (!code) return std::nullopt;
    // Row by row, as isDark reads it: version 1 has 21 modules a side, so 441 entries.
    QVector<bool> modules(code->width * code->width);
    // Bit 0 of a module's byte is its colour; the higher bits tell its role.
    for (int i = 0; i < modules.size(); ++i) modules[i] = (code->data[i] & 1) != 0;
    QrCode result(code->version, code->width, std::move(modules));
    QRcode_free(code);
    return result;
}

QrCode::QrCode(int version, int size, QVector<bool> modules)
    : version_(version), size_(size), modules_(std::move(modules)) {}

bool QrCode::isFinder(int x, int y) const {
    const bool left = x < kFinderSize;
    // For size 21 this is x >= 14.
    const bool right = x >= size_ - kFinderSize;
    const bool top = y < kFinderSize;
    const bool bottom = y >= size_ - kFinderSize;
    return (left && top) || (right && top) || (left && bottom);
}

}  // namespace platform
