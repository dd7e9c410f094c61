// The glyphs of the meeting room's sheets: host controls, hands, recording.
#include <QPainter>
#include <QPainterPath>

#include "ui/glyph_drawing.h"

namespace ui {
namespace {

// The same width as in glyphs_lists.cpp and glyphs_lock.cpp, in grid units.
constexpr qreal kStroke = 1.8;

using glyph_drawing::fillOnly;
using glyph_drawing::strokeOnly;

}  // namespace

// The painter arrives with whatever pen and brush the functions tried earlier left on it, so each
// case sets its own before drawing. This is the last function Glyphs::paint tries, so a glyph that
// gets false here is not drawn at all.
bool glyph_drawing::drawMeeting(QPainter& p, Glyph glyph, const QColor& c) {
    switch (glyph) {
        default:
            return false;
        case Glyph::Shield: {
            strokeOnly(p, c, kStroke);
            QPainterPath shield;
            shield.moveTo(12, 2.5);
            shield.lineTo(19.5, 5.5);
            shield.lineTo(19.5, 11);
            shield.cubicTo(19.5, 16, 16, 19.5, 12, 21.5);
            shield.cubicTo(8, 19.5, 4.5, 16, 4.5, 11);
            shield.lineTo(4.5, 5.5);
            shield.closeSubpath();
            p.drawPath(shield);
            p.drawLine(QPointF(8.5, 12), QPointF(11, 14.5));
            p.drawLine(QPointF(11, 14.5), QPointF(15.5, 9.5));
            return true;
        }
        case Glyph::MicOff:
            // Reuses the microphone of glyphs_messages.cpp, which sets its own pen; the slash
            // therefore needs the pen set again afterwards.
            drawMessages(p, Glyph::Mic, c);
            strokeOnly(p, c, kStroke);
            p.drawLine(QPointF(4, 3.5), QPointF(20, 20.5));
            return true;
        case Glyph::Hand: {
            strokeOnly(p, c, kStroke);
            // Each moveTo lifts the pen, which gives four separate finger lines. The last part
            // starts at the foot of the fourth finger, (16, 12.5), and goes round the thumb and
            // palm to the foot of the first, (7, 13).
            QPainterPath hand;
            hand.moveTo(7, 13);
            hand.lineTo(7, 6);
            hand.moveTo(10, 12);
            hand.lineTo(10, 4);
            hand.moveTo(13, 12);
            hand.lineTo(13, 4.5);
            hand.moveTo(16, 12.5);
            hand.lineTo(16, 6.5);
            hand.moveTo(16, 12.5);
            hand.cubicTo(17.5, 11, 19.5, 11.5, 19, 13.5);
            hand.cubicTo(17.5, 18, 15.5, 21, 11.5, 21);
            hand.cubicTo(8.5, 21, 7, 18.5, 7, 15.5);
            hand.lineTo(7, 13);
            p.drawPath(hand);
            return true;
        }
        case Glyph::RecordDot:
            strokeOnly(p, c, kStroke);
            p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
            fillOnly(p, c);
            // The ring's inner edge is at 8.5 - 0.9 = 7.6, so a gap of 3.1 units remains around
            // the dot.
            p.drawEllipse(QPointF(12, 12), 4.5, 4.5);
            return true;
        case Glyph::Stop:
            fillOnly(p, c);
            p.drawRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
            return true;
        case Glyph::LockOpen:
            strokeOnly(p, c, kStroke);
            p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2.2, 2.2);
            // Runs from 20 to 180 degrees. The left end, (8, 7.5), is carried on downwards by the
            // next line, while the right end stops near (15.8, 6), well above the body at y 10.5,
            // and so the lock looks open.
            p.drawArc(QRectF(8, 3, 8, 9), 20 * 16, 160 * 16);
            p.drawLine(QPointF(8, 7.5), QPointF(8, 9));
            fillOnly(p, c);
            p.drawEllipse(QPointF(12, 15.5), 1.4, 1.4);
            return true;
        case Glyph::Upload:
            strokeOnly(p, c, kStroke);
            p.drawLine(QPointF(12, 16), QPointF(12, 4));
            p.drawLine(QPointF(7, 9), QPointF(12, 4));
            p.drawLine(QPointF(17, 9), QPointF(12, 4));
            p.drawLine(QPointF(5, 20), QPointF(19, 20));
            return true;
    }
}

}  // namespace ui
