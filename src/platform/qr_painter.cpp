/*
 * Draws a QrCode with QPainter in layers: background, then data modules, then the three finder
 * patterns. paint works out the side of one module from the area and margin, skips the finder
 * modules in its loop and leaves them to paintFinder, which draws them as whole shapes. The
 * painter's state is saved and restored around the work.
 */
#include "platform/qr_painter.h"

#include <QPainter>
#include <QPainterPath>

#include "platform/qr_code.h"

namespace platform {
namespace {

// Must equal the size QrCode::isFinder uses, or modules near the corners would be left blank or
// painted twice.
constexpr int kFinderSize = 7;
constexpr qreal kGapFraction = 0.08;

void paintFinder(QPainter& painter, QPointF topLeft, qreal module, const QrStyle& style) {
    const QRectF outer(topLeft, QSizeF(kFinderSize * module, kFinderSize * module));
    const QRectF inner = outer.adjusted(module, module, -module, -module);
    const QRectF eye = outer.adjusted(2 * module, 2 * module, -2 * module, -2 * module);
    QPainterPath ring;
    if (style.finderShape == QrFinderShape::circle) {
        ring.addEllipse(outer);
        ring.addEllipse(inner);
    } else {
        ring.addRect(outer);
        ring.addRect(inner);
    }
    // With odd-even filling, points inside both shapes stay unpainted, which makes the hole of the
    // ring.
    ring.setFillRule(Qt::OddEvenFill);
    painter.fillPath(ring, style.finderColor);
    QPainterPath center;
    if (style.finderShape == QrFinderShape::circle) {
        center.addEllipse(eye);
    } else {
        center.addRect(eye);
    }
    painter.fillPath(center, style.finderColor);
}

}  // namespace

void QrPainter::paint(QPainter& painter, const QRectF& area, const QrCode& code,
                      const QrStyle& style) {
    const qreal side = std::min(area.width(), area.height());
    const QRectF box(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    painter.save();
    painter.fillRect(box, style.background);
    // A margin over half the side gives 0 here, not a negative module size.
    const qreal inner = std::max<qreal>(0, side - 2 * style.margin);
    // In a 300 x 230 area with margin 10 and 21 modules: side 230, inner 210, module 10.
    const qreal module = inner / code.size();
    const QPointF origin(box.left() + style.margin, box.top() + style.margin);
    painter.setPen(Qt::NoPen);
    painter.setRenderHint(QPainter::Antialiasing, style.moduleShape == QrModuleShape::circle ||
                                                      style.finderShape == QrFinderShape::circle);

    // Square modules go into one path: filled as one shape, touching modules leave no
    // anti-aliasing seams between them.
    QPainterPath squares;
    squares.setFillRule(Qt::WindingFill);
    // Without gapless, 0.08 of a module is cut from every edge, so a cell of 10 leaves a square of
    // 8.4.
    const qreal gap = style.gapless ? 0 : module * kGapFraction;
    for (int y = 0; y < code.size(); ++y) {
        for (int x = 0; x < code.size(); ++x) {
            if (!code.isDark(x, y) || code.isFinder(x, y)) continue;
            const QRectF cell(origin.x() + x * module, origin.y() + y * module, module, module);
            if (style.moduleShape == QrModuleShape::circle) {
                painter.setBrush(style.moduleColor);
                painter.drawEllipse(
                    cell.adjusted(module * 0.05, module * 0.05, -module * 0.05, -module * 0.05));
            } else {
                squares.addRect(cell.adjusted(gap, gap, -gap, -gap));
            }
        }
    }
    if (!squares.isEmpty()) painter.fillPath(squares, style.moduleColor);

    // Offset of the far finders: with 21 modules of size 10, (21 - 7) * 10 = 140.
    const qreal far = (code.size() - kFinderSize) * module;
    paintFinder(painter, origin, module, style);
    paintFinder(painter, origin + QPointF(far, 0), module, style);
    paintFinder(painter, origin + QPointF(0, far), module, style);
    painter.restore();
}

}  // namespace platform
