// The glyphs of the shell's navigation tabs (outlined and filled) and of its link pages.
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include "ui/glyph_drawing.h"

namespace ui {
namespace {

constexpr qreal kStroke = 1.8;

// Body and tail form one closed contour, so the same path can be stroked or filled and no line
// separates the tail from the body.
QPainterPath bubble() {
    QPainterPath path;
    path.moveTo(6, 4.5);
    path.lineTo(18, 4.5);
    path.quadTo(21, 4.5, 21, 7.5);
    path.lineTo(21, 14.5);
    path.quadTo(21, 17.5, 18, 17.5);
    path.lineTo(10, 17.5);
    path.lineTo(5.5, 21);
    path.lineTo(5.5, 17.4);
    path.quadTo(3, 17, 3, 14.5);
    path.lineTo(3, 7.5);
    path.quadTo(3, 4.5, 6, 4.5);
    path.closeSubpath();
    return path;
}

QPainterPath camera() {
    QPainterPath path;
    path.addRoundedRect(QRectF(2.5, 6.5, 13, 11), 2.4, 2.4);
    QPainterPath lens;
    lens.moveTo(15.5, 10.3);
    lens.lineTo(21.5, 7.2);
    lens.lineTo(21.5, 16.8);
    lens.lineTo(15.5, 13.7);
    lens.closeSubpath();
    // The lens's left edge lies exactly on the body's right side (2.5 + 13 = 15.5). Uniting them
    // gives one shape to stroke or fill instead of two overlaid ones.
    return path.united(lens);
}

// A head circle plus an open shoulder curve, meant for stroking. shoulderY is the height of the
// control points, not of the curve's top, which lies 0.225 * halfWidth lower: with 15 and 7 the
// ends are at y = 21.3 and the top near 16.6.
QPainterPath person(qreal cx, qreal headY, qreal headR, qreal shoulderY, qreal halfWidth) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, headY), headR, headR);
    path.moveTo(cx - halfWidth, shoulderY + halfWidth * 0.9);
    path.cubicTo(cx - halfWidth * 0.8, shoulderY, cx + halfWidth * 0.8, shoulderY, cx + halfWidth,
                 shoulderY + halfWidth * 0.9);
    return path;
}

void strokePath(QPainter& p, const QPainterPath& path, const QColor& color) {
    p.setPen(glyph_drawing::linePen(color, kStroke));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void fillPath(QPainter& p, const QPainterPath& path, const QColor& color) {
    // The thin pen in the fill colour rounds the corners and widens the shape by 0.5 on each side,
    // so it nearly matches the outlined variant, which gains 0.9.
    p.setPen(QPen(color, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(color);
    p.drawPath(path);
}

// A ring cut into three parts, like a small pie chart of stories.
void ring(QPainter& p, const QColor& color, bool filled) {
    const QRectF box(4, 4, 16, 16);
    p.setBrush(Qt::NoBrush);
    // Flat caps keep the gaps at their computed size; round ones would reach into them by half the
    // pen width.
    p.setPen(QPen(color, filled ? 3.6 : kStroke, Qt::SolidLine, Qt::FlatCap));
    const int gap = filled ? 16 : 18;
    // Qt angles: 1/16 degree, counter-clockwise from three o'clock.
    const int spans[] = {150, 110, 100};
    int start = 90;
    for (int span : spans) {
        // Walks clockwise, while each arc is drawn counter-clockwise from its far end, with half a
        // gap trimmed at both ends. With a gap of 18, the first part covers -51 to 81 degrees and
        // the second -161 to -69, which leaves 18 between them.
        p.drawArc(box, (start - span + gap / 2) * 16, (span - gap) * 16);
        start -= span;
    }
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 2.2, 2.2);
    }
}

}  // namespace

QPainterPath glyph_drawing::handsetPath(qreal scale, QPointF offset) {
    QPainterPath path;
    path.moveTo(7.6, 3.4);
    path.lineTo(9.9, 3.9);
    path.lineTo(11.0, 7.7);
    path.lineTo(9.2, 9.4);
    path.cubicTo(10.3, 11.7, 12.3, 13.7, 14.6, 14.8);
    path.lineTo(16.3, 13.0);
    path.lineTo(20.1, 14.1);
    path.lineTo(20.6, 16.4);
    path.cubicTo(20.7, 18.4, 19.2, 20.6, 17.2, 20.6);
    path.cubicTo(9.8, 20.2, 3.8, 14.2, 3.4, 6.8);
    path.cubicTo(3.4, 4.8, 5.6, 3.3, 7.6, 3.4);
    path.closeSubpath();
    QTransform t;
    // QTransform applies the last call first, so points are scaled and then moved, and the offset
    // itself is not scaled. With scale 0.5 and offset (6, 6), the point (12, 12) stays in place.
    t.translate(offset.x(), offset.y());
    t.scale(scale, scale);
    return t.map(path);
}

bool glyph_drawing::drawTabs(QPainter& painter, Glyph icon, const QColor& color) {
    switch (icon) {
        default:
            return false;
        case Glyph::ChatsOutline:
            strokePath(painter, bubble(), color);
            break;
        case Glyph::Chats:
            fillPath(painter, bubble(), color);
            break;
        case Glyph::StatusOutline:
            ring(painter, color, false);
            break;
        case Glyph::Status:
            ring(painter, color, true);
            break;
        case Glyph::CallsOutline:
            strokePath(painter, glyph_drawing::handsetPath(), color);
            break;
        case Glyph::Calls:
            fillPath(painter, glyph_drawing::handsetPath(), color);
            break;
        case Glyph::MeetingsOutline:
            strokePath(painter, camera(), color);
            break;
        case Glyph::Meetings:
            fillPath(painter, camera(), color);
            break;
        case Glyph::PersonOff: {
            strokePath(painter, person(12, 8, 3.6, 15, 7), color);
            // Uses the pen that strokePath has just left on the painter, so it must follow that
            // call.
            painter.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
            break;
        }
        case Glyph::Group: {
            strokePath(painter, person(9, 8.5, 3.2, 15.2, 6), color);
            QPainterPath second;
            second.addEllipse(QPointF(16.5, 8), 2.6, 2.6);
            // Only the right shoulder is drawn, starting at x = 16.5, clear of the front figure,
            // whose shoulders end at 15.
            second.moveTo(16.5, 14);
            second.cubicTo(19, 14, 21.5, 15.5, 22, 19.5);
            strokePath(painter, second, color);
            break;
        }
    }
    return true;
}

}  // namespace ui
