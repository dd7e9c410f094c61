// The glyphs of the sign-in and onboarding screens.
#include <QPainter>
#include <QPainterPath>

#include "ui/glyph_drawing.h"

namespace ui {
namespace {

// Width passed to strokeOnly for the outlined parts; the white marks of Tick and Cross use their
// own 2.2.
constexpr qreal kStroke = 1.8;

using glyph_drawing::fillOnly;
using glyph_drawing::strokeOnly;

// Each listed glyph chooses its own pen and brush before drawing, outlines first and solid details
// after. An unlisted one returns false before the painter is touched.
bool paintGrid(QPainter& p, Glyph icon, const QColor& c) {
    switch (icon) {
        default:
            return false;
        case Glyph::ErrorOutline:
            strokeOnly(p, c, kStroke);
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
            fillOnly(p, c);
            p.drawEllipse(QPointF(12, 16.4), 1.2, 1.2);
            break;
        case Glyph::TimerOff:
            strokeOnly(p, c, kStroke);
            // The arc runs from 60 to 360 degrees, leaving the upper right of the dial open.
            p.drawArc(QRectF(4, 5, 16, 16), 60 * 16, 300 * 16);
            p.drawLine(QPointF(9.5, 2.5), QPointF(14.5, 2.5));
            p.drawLine(QPointF(12, 9), QPointF(12, 13));
            p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
            break;
        case Glyph::Lock:
            strokeOnly(p, c, kStroke);
            p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2.2, 2.2);
            // The half circle ends at y = 8.5, the middle of its box (4 + 9 / 2); the two short
            // lines carry the shackle down to the body's top edge at 10.5.
            p.drawArc(QRectF(8, 4, 8, 9), 0, 180 * 16);
            p.drawLine(QPointF(8, 8.5), QPointF(8, 10.5));
            p.drawLine(QPointF(16, 8.5), QPointF(16, 10.5));
            fillOnly(p, c);
            p.drawEllipse(QPointF(12, 15.5), 1.4, 1.4);
            break;
        // The braces are needed: without them the later case labels would jump over the
        // initialisation of the path, which C++ rejects.
        case Glyph::Mail: {
            strokeOnly(p, c, kStroke);
            p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
            QPainterPath flap;
            flap.moveTo(3.8, 7);
            flap.lineTo(12, 13);
            flap.lineTo(20.2, 7);
            p.drawPath(flap);
            break;
        }
        case Glyph::Sms: {
            strokeOnly(p, c, kStroke);
            QPainterPath bubble;
            bubble.addRoundedRect(QRectF(3, 4, 18, 13), 3, 3);
            p.drawPath(bubble);
            QPainterPath tail;
            // The tail is an open path that begins and ends on the bubble's lower edge (4 + 13 =
            // 17), so that edge remains visible across its top.
            tail.moveTo(7, 17);
            tail.lineTo(6, 21);
            tail.lineTo(11, 17);
            p.drawPath(tail);
            fillOnly(p, c);
            for (qreal x : {8.0, 12.0, 16.0}) p.drawEllipse(QPointF(x, 10.5), 1.2, 1.2);
            break;
        }
        case Glyph::Smartphone:
            strokeOnly(p, c, kStroke);
            p.drawRoundedRect(QRectF(6.5, 2.5, 11, 19), 2.4, 2.4);
            p.drawLine(QPointF(10.5, 18.5), QPointF(13.5, 18.5));
            break;
        case Glyph::Eye:
        case Glyph::EyeOff: {
            strokeOnly(p, c, kStroke);
            QPainterPath eye;
            eye.moveTo(2.5, 12);
            // A quadratic curve reaches only halfway to its control point: the upper lid peaks at
            // y = 7.25, not 2.5, and the lower one bottoms out at 16.75. The iris, from 9 to 15,
            // fits between them.
            eye.quadTo(12, 2.5, 21.5, 12);
            eye.quadTo(12, 21.5, 2.5, 12);
            p.drawPath(eye);
            p.drawEllipse(QPointF(12, 12), 3, 3);
            if (icon == Glyph::EyeOff) p.drawLine(QPointF(4, 4), QPointF(20, 20));
            break;
        }
        case Glyph::Hourglass: {
            strokeOnly(p, c, kStroke);
            p.drawLine(QPointF(6, 3), QPointF(18, 3));
            p.drawLine(QPointF(6, 21), QPointF(18, 21));
            QPainterPath glass;
            glass.moveTo(7, 3);
            glass.cubicTo(7, 9, 11, 10, 11, 12);
            glass.cubicTo(11, 14, 7, 15, 7, 21);
            // A second moveTo keeps the two sides apart. They mirror each other about x = 12 and
            // leave a neck 2 wide, from 11 to 13.
            glass.moveTo(17, 3);
            glass.cubicTo(17, 9, 13, 10, 13, 12);
            glass.cubicTo(13, 14, 17, 15, 17, 21);
            p.drawPath(glass);
            // Switch to filling only after the glass is drawn, since a brush would also fill its
            // open sides as if they were closed.
            fillOnly(p, c);
            QPainterPath sand;
            sand.moveTo(8.5, 19.5);
            sand.lineTo(12, 16);
            sand.lineTo(15.5, 19.5);
            sand.closeSubpath();
            p.drawPath(sand);
            break;
        }
        case Glyph::RefreshArrow: {
            strokeOnly(p, c, kStroke);
            // Covers 45 to 325 degrees and leaves a gap of 80 at the right. The arc starts near
            // (17.66, 6.34), which lies on the slanted edge of the arrow head, so the two join
            // without a break.
            p.drawArc(QRectF(4, 4, 16, 16), 45 * 16, 280 * 16);
            fillOnly(p, c);
            QPainterPath head;
            head.moveTo(20.5, 3.5);
            head.lineTo(20.5, 10);
            head.lineTo(14, 10);
            head.closeSubpath();
            p.drawPath(head);
            break;
        }
        case Glyph::SignOut: {
            strokeOnly(p, c, kStroke);
            QPainterPath door;
            door.moveTo(10, 4);
            door.lineTo(5, 4);
            door.lineTo(5, 20);
            door.lineTo(10, 20);
            p.drawPath(door);
            p.drawLine(QPointF(9.5, 12), QPointF(20, 12));
            QPainterPath head;
            head.moveTo(16.5, 8.5);
            head.lineTo(20, 12);
            head.lineTo(16.5, 15.5);
            p.drawPath(head);
            break;
        }
        case Glyph::Tick: {
            fillOnly(p, c);
            p.drawEllipse(QPointF(12, 12), 10, 10);
            // The white pen must come after fillOnly and the disc, as it replaces the pen in use.
            // The mark is white whatever colour the caller passes.
            p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath tick;
            tick.moveTo(7.5, 12.3);
            tick.lineTo(10.6, 15.3);
            tick.lineTo(16.6, 9);
            // An open path is filled as if closed, so with the disc's brush still set the tick
            // would gain a solid wedge.
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
            break;
        }
        case Glyph::Cross:
            fillOnly(p, c);
            p.drawEllipse(QPointF(12, 12), 10, 10);
            // No brush reset is needed here, unlike for Tick, because drawLine ignores the brush.
            p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
            p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
            break;
        case Glyph::DropDown: {
            fillOnly(p, c);
            QPainterPath arrow;
            arrow.moveTo(7, 10);
            arrow.lineTo(17, 10);
            arrow.lineTo(12, 15);
            arrow.closeSubpath();
            p.drawPath(arrow);
            break;
        }
    }
    return true;
}

}  // namespace

// The pen and brush of a drawn glyph stay on the painter, since nothing here restores them.
bool glyph_drawing::drawSignIn(QPainter& painter, Glyph glyph, const QColor& color) {
    return paintGrid(painter, glyph, color);
}

}  // namespace ui
