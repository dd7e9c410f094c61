/*
 * Draws line icons in 24-unit coordinates that paint maps onto the caller's box. The helpers set
 * no pen, brush or scale themselves; they rely on paint having done so, and their numbers make
 * sense only under that scale. The painter gets its earlier state back at the end.
 */
#include "core/views/view_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kGrid = 24.0;
constexpr qreal kStroke = 1.8;

void fingerprint(QPainter& p) {
    // Concentric arcs, opened at the bottom like a fingertip's ridges.
    for (int i = 0; i < 4; ++i) {
        // Radii of 3, 5.6, 8.2 and 10.8; the largest ridge still fits the grid, from 1.2 to 22.8
        // across.
        const qreal r = 3.0 + i * 2.6;
        const QRectF box(12 - r, 12.5 - r, 2 * r, 2 * r);
        const int start = (i % 2 == 0) ? 200 : 215;
        const int span = (i % 2 == 0) ? -220 : -250;
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. From 200 a
        // span of -220 runs clockwise over the top to 340, leaving 140 degrees open below; the odd
        // ridges leave 110.
        p.drawArc(box, start * 16, span * 16);
    }
    p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
}

void cloudOff(QPainter& p) {
    QPainterPath cloud;
    cloud.moveTo(7, 18);
    // arcTo takes whole degrees and draws a line from the current point to the arc's start. This
    // one climbs the left side from bottom to top; closing the path later draws the flat base.
    cloud.arcTo(QRectF(2.5, 10.5, 8, 7.5), 270, -180);
    cloud.arcTo(QRectF(6, 5, 11, 10.5), 160, -150);
    cloud.arcTo(QRectF(14, 9.5, 8, 8.5), 90, -180);
    cloud.closeSubpath();
    p.drawPath(cloud);
    p.drawLine(QPointF(4, 3.5), QPointF(20, 20.5));
}

void phone(QPainter& p) {
    QPainterPath path;
    path.moveTo(6.5, 3.5);
    path.lineTo(9.5, 3.5);
    path.lineTo(11, 8);
    path.lineTo(9, 9.5);
    path.cubicTo(10, 12, 12, 14, 14.5, 15);
    path.lineTo(16, 13);
    path.lineTo(20.5, 14.5);
    path.lineTo(20.5, 17.5);
    path.cubicTo(20.5, 19, 19.5, 20.5, 17.5, 20.5);
    path.cubicTo(10, 20, 4, 14, 3.5, 6.5);
    path.cubicTo(3.5, 4.5, 5, 3.5, 6.5, 3.5);
    p.drawPath(path);
}

void atSign(QPainter& p) {
    p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
    QPainterPath outer;
    outer.moveTo(15.5, 9);
    outer.lineTo(15.5, 13.5);
    outer.cubicTo(15.5, 16, 19.5, 16, 19.5, 12.5);
    // Runs 300 degrees anticlockwise from the right, which leaves the ring open at the lower
    // right.
    outer.arcTo(QRectF(4, 4, 16, 16), 0, 300);
    p.drawPath(outer);
}

}  // namespace

void ViewIcons::paint(QPainter& painter, Name name, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // The pen scales too: 1.8 units become 3.6 px in a box of 48. Width and height scale
    // separately, so a box that is not square stretches the icon.
    painter.scale(box.width() / kGrid, box.height() / kGrid);
    QPen pen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (name) {
        case Name::Fingerprint:
            fingerprint(painter);
            break;
        case Name::CloudOff:
            cloudOff(painter);
            break;
        case Name::Phone:
            phone(painter);
            break;
        case Name::AtSign:
            atSign(painter);
            break;
        case Name::CheckCircle: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(QRectF(2, 2, 20, 20));
            // The tick is white whatever colour was asked for, and is drawn after the disc so that
            // it lies on top.
            painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath tick;
            tick.moveTo(7, 12.5);
            tick.lineTo(10.5, 16);
            tick.lineTo(17, 8.5);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(tick);
            break;
        }
        case Name::EmptyCircle:
            painter.drawEllipse(QRectF(3, 3, 18, 18));
            break;
        case Name::Chevron: {
            QPainterPath c;
            c.moveTo(9.5, 6);
            c.lineTo(15.5, 12);
            c.lineTo(9.5, 18);
            painter.drawPath(c);
            break;
        }
    }
    painter.restore();
}
