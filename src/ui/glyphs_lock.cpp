// The glyphs of the shared views: the app lock, the offline banner, the colleague picker.
#include <QPainter>
#include <QPainterPath>

#include "ui/glyph_drawing.h"

namespace ui {
namespace {

constexpr qreal kStroke = 1.8;

void fingerprint(QPainter& p) {
    // Concentric arcs, opened at the bottom like a fingertip's ridges.
    for (int i = 0; i < 4; ++i) {
        const qreal r = 3.0 + i * 2.6;
        const QRectF box(12 - r, 12.5 - r, 2 * r, 2 * r);
        // The negative spans run clockwise over the top: 200 with -220 ends at -20 degrees, 215
        // with -250 at -35. Alternating them staggers the ends of neighbouring ridges.
        const int start = (i % 2 == 0) ? 200 : 215;
        const int span = (i % 2 == 0) ? -220 : -250;
        p.drawArc(box, start * 16, span * 16);
    }
    p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
}

void cloudOff(QPainter& p) {
    QPainterPath cloud;
    cloud.moveTo(7, 18);
    // arcTo first draws a line from the current point to the start of the arc, which is what joins
    // the three bumps into one outline.
    cloud.arcTo(QRectF(2.5, 10.5, 8, 7.5), 270, -180);
    cloud.arcTo(QRectF(6, 5, 11, 10.5), 160, -150);
    cloud.arcTo(QRectF(14, 9.5, 8, 8.5), 90, -180);
    cloud.closeSubpath();
    p.drawPath(cloud);
    p.drawLine(QPointF(4, 3.5), QPointF(20, 20.5));
}

void atSign(QPainter& p) {
    p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
    QPainterPath outer;
    outer.moveTo(15.5, 9);
    outer.lineTo(15.5, 13.5);
    outer.cubicTo(15.5, 16, 19.5, 16, 19.5, 12.5);
    // The arc starts at (20, 12), a short line away from the tail's end. Its 300 degrees run
    // anticlockwise and leave the ring open at the lower right.
    outer.arcTo(QRectF(4, 4, 16, 16), 0, 300);
    p.drawPath(outer);
}

}  // namespace

// Pen and brush are set before the switch, so they change even when the result is false.
bool glyph_drawing::drawLock(QPainter& painter, Glyph name, const QColor& color) {
    painter.setPen(linePen(color, kStroke));
    painter.setBrush(Qt::NoBrush);
    switch (name) {
        default:
            return false;
        case Glyph::Fingerprint:
            fingerprint(painter);
            break;
        case Glyph::CloudOff:
            cloudOff(painter);
            break;
        case Glyph::AtSign:
            atSign(painter);
            break;
        case Glyph::CheckCircle: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(QRectF(2, 2, 20, 20));
            // The tick is white whatever colour was asked for, because it has to stand out from
            // the disc filled with that colour.
            painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath tick;
            tick.moveTo(7, 12.5);
            tick.lineTo(10.5, 16);
            tick.lineTo(17, 8.5);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(tick);
            break;
        }
        case Glyph::EmptyCircle:
            painter.drawEllipse(QRectF(3, 3, 18, 18));
            break;
    }
    return true;
}

}  // namespace ui
