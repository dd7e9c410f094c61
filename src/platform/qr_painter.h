#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace platform {

class QrCode;

enum class QrModuleShape { square, circle };
enum class QrFinderShape { square, circle };

struct QrStyle {
    QrModuleShape moduleShape = QrModuleShape::square;
    QrFinderShape finderShape = QrFinderShape::square;
    QColor moduleColor = Qt::black;
    QColor finderColor = Qt::black;
    QColor background = Qt::white;
    // Quiet zone around the code, in the painter's units.
    qreal margin = 0;
    // Square modules touch their neighbours (no hairline seams between them).
    bool gapless = true;
};

// Draws a QR code into a square that fits `area`, centred, in the given style.
class QrPainter final {
public:
    static void paint(QPainter& painter, const QRectF& area, const QrCode& code,
                      const QrStyle& style);
};

}  // namespace platform
