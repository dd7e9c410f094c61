/*
 * Maps the box to the 24-unit grid, then offers the glyph to the drawing functions in turn until
 * one returns true. icon() fills its pixmaps through the same paint().
 */
#include "ui/glyphs.h"

#include <QPainter>
#include <QPixmap>

#include "ui/glyph_drawing.h"

namespace ui {

void Glyphs::paint(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color) {
    using namespace glyph_drawing;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the scale and the rest is split evenly: a 48 by 24 box at 0, 0 gives
    // side 24, scale 1 and origin 12, 0.
    const qreal side = std::min(box.width(), box.height());
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / kGrid, side / kGrid);
    painter.setBrush(Qt::NoBrush);
    // Each glyph is drawn by exactly one of these.
    drawToolkit(painter, glyph, color) || drawTabs(painter, glyph, color) ||
        drawLock(painter, glyph, color) || drawSignIn(painter, glyph, color) ||
        drawLists(painter, glyph, color) || drawMessages(painter, glyph, color) ||
        drawSettings(painter, glyph, color) || drawMeeting(painter, glyph, color);
    painter.restore();
}

QIcon Glyphs::icon(Glyph glyph, const QColor& color, int size) {
    QIcon result;
    for (const qreal ratio : {1.0, 2.0}) {
        // For size 24 and ratio 2 this is 48 device pixels wide, yet the painter still counts 24
        // units, so the same box fits both ratios.
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        // A new pixmap's content is undefined until it is filled.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(painter, glyph, QRectF(0, 0, size, size), color);
        // The painter has to let go of the pixmap before the icon takes it.
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

}  // namespace ui
