// The conversation's glyphs: composer, bubbles, ticks, attachments. A few are filled shapes
// (send, play, star, pin).
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/glyph_drawing.h"

namespace ui {
namespace {

// Slightly heavier than the 1.8 of glyphs_meeting.cpp, so the microphone in MicOff has a thicker
// line than the slash across it.
constexpr qreal kStroke = 1.9;

// A glyph as two paths in one colour, one drawn as lines and one as solid areas. A glyph may use
// either or both; two empty paths mean that it has no case in shapeFor.
struct Shape {
    QPainterPath stroke;
    QPainterPath fill;
};

// Starts at the tip of the tail, (4, 18.5), and goes round the bubble to (8.5, 17.4); closing the
// path draws the lower edge of the tail.
void bubble(QPainterPath& p) {
    p.moveTo(4, 18.5);
    p.lineTo(5, 15);
    p.quadTo(3.5, 13, 3.5, 11);
    p.cubicTo(3.5, 6.5, 7.5, 4, 12, 4);
    p.cubicTo(16.5, 4, 20.5, 6.5, 20.5, 11);
    p.cubicTo(20.5, 15.5, 16.5, 18, 12, 18);
    p.quadTo(10, 18, 8.5, 17.4);
    p.closeSubpath();
}

// The shoulders reach 7 units to each side of cx, so cx 12 covers 5 to 19 and cx 10 covers 3 to
// 17. The two curves meet at (cx, 13.5) with level control points on both sides, which keeps the
// top smooth.
void person(QPainterPath& p, qreal cx) {
    p.addEllipse(QPointF(cx, 8), 3.6, 3.6);
    p.moveTo(cx - 7, 20);
    p.cubicTo(cx - 7, 15.5, cx - 3.5, 13.5, cx, 13.5);
    p.cubicTo(cx + 3.5, 13.5, cx + 7, 15.5, cx + 7, 20);
}

// Only builds the paths and touches no painter. A glyph without a case comes back with both paths
// empty, and drawMessages reads that as not its own, so a new case has to put something into at
// least one of them.
Shape shapeFor(Glyph icon) {
    Shape s;
    QPainterPath& p = s.stroke;
    QPainterPath& f = s.fill;
    switch (icon) {
        default:
            break;
        case Glyph::Send:
            f.moveTo(3, 20.5);
            f.lineTo(21.5, 12);
            f.lineTo(3, 3.5);
            f.lineTo(3, 10);
            // Together with the points before and after it, this cuts a notch into the left edge,
            // from y 10 to 14 and as deep as x 15.
            f.lineTo(15, 12);
            f.lineTo(3, 14);
            f.closeSubpath();
            break;
        case Glyph::Attach:
            // The clip is one unbroken line with two loose ends, (16.5, 7) and (18.5, 11.6);
            // closing it would draw a bar between them.
            p.moveTo(16.5, 7);
            p.lineTo(8.8, 14.7);
            p.cubicTo(7.6, 15.9, 9.4, 17.7, 10.6, 16.5);
            p.lineTo(18.3, 8.8);
            p.cubicTo(20.6, 6.5, 17, 2.9, 14.7, 5.2);
            p.lineTo(6.4, 13.5);
            p.cubicTo(2.9, 17, 8.0, 22.1, 11.5, 18.6);
            p.lineTo(18.5, 11.6);
            break;
        case Glyph::Emoji:
            p.addEllipse(QPointF(12, 12), 9, 9);
            p.moveTo(8, 14);
            // A quadratic curve goes only halfway to its control point: from y 14 towards 18, the
            // mouth's lowest point is y 16.
            p.quadTo(12, 18, 16, 14);
            f.addEllipse(QPointF(9, 9.8), 1.2, 1.2);
            f.addEllipse(QPointF(15, 9.8), 1.2, 1.2);
            break;
        case Glyph::Mic:
            p.addRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
            p.moveTo(5.5, 11);
            // The holder's lowest point is y 17, three quarters of the way from 11 to 19. The
            // stand begins at 17.5, close enough for the line width to join them. MicOff in
            // glyphs_meeting.cpp shows any change made to this glyph.
            p.cubicTo(5.5, 19, 18.5, 19, 18.5, 11);
            p.moveTo(12, 17.5);
            p.lineTo(12, 21);
            break;
        case Glyph::Reply:
            p.moveTo(10, 5);
            p.lineTo(3.5, 11);
            p.lineTo(10, 17);
            p.moveTo(4, 11);
            p.lineTo(13, 11);
            p.cubicTo(17.5, 11, 20.5, 14, 20.5, 19);
            break;
        case Glyph::DoubleCheck:
            p.moveTo(1.5, 12.5);
            p.lineTo(6.5, 17.5);
            p.lineTo(16.5, 7);
            // Only the end of the second tick's short arm is drawn; at full length it would cross
            // the long arm of the first tick.
            p.moveTo(11, 16.2);
            p.lineTo(12.3, 17.5);
            p.lineTo(22.5, 7);
            break;
        case Glyph::FileLines:
            p.moveTo(14, 3);
            p.lineTo(7, 3);
            p.quadTo(5, 3, 5, 5);
            p.lineTo(5, 19);
            p.quadTo(5, 21, 7, 21);
            p.lineTo(17, 21);
            p.quadTo(19, 21, 19, 19);
            p.lineTo(19, 8);
            // Closing draws the slanted edge from (19, 8) back to (14, 3); the fold is then a
            // separate open line between the same two points.
            p.closeSubpath();
            p.moveTo(14, 3);
            p.lineTo(14, 8);
            p.lineTo(19, 8);
            p.moveTo(8.5, 13);
            p.lineTo(15.5, 13);
            p.moveTo(8.5, 16.5);
            p.lineTo(13.5, 16.5);
            break;
        case Glyph::Film:
            p.addRoundedRect(QRectF(3.5, 4, 17, 16), 2, 2);
            p.moveTo(7.5, 4);
            p.lineTo(7.5, 20);
            p.moveTo(16.5, 4);
            p.lineTo(16.5, 20);
            p.moveTo(3.5, 12);
            p.lineTo(20.5, 12);
            // With the middle line at y 12, these short lines at 8 and 16 divide each side strip
            // into four cells 4 units high.
            p.moveTo(3.5, 8);
            p.lineTo(7.5, 8);
            p.moveTo(3.5, 16);
            p.lineTo(7.5, 16);
            p.moveTo(16.5, 8);
            p.lineTo(20.5, 8);
            p.moveTo(16.5, 16);
            p.lineTo(20.5, 16);
            break;
        case Glyph::Play:
            // The triangle spans x 8 to 19 and so sits right of the middle, which puts its centre
            // of mass at about 11.7, close to the grid's 12.
            f.moveTo(8, 5);
            f.lineTo(19, 12);
            f.lineTo(8, 19);
            f.closeSubpath();
            break;
        case Glyph::Error:
            p.addEllipse(QPointF(12, 12), 9, 9);
            p.moveTo(12, 7.5);
            p.lineTo(12, 13);
            f.addEllipse(QPointF(12, 16.3), 1.2, 1.2);
            break;
        case Glyph::Refresh:
            p.moveTo(19, 12);
            p.cubicTo(19, 16, 15.9, 19, 12, 19);
            p.cubicTo(8.1, 19, 5, 15.9, 5, 12);
            p.cubicTo(5, 8.1, 8.1, 5, 12, 5);
            // The ring has run clockwise from (19, 12) through the bottom, left and top, and stops
            // here to leave a gap for the arrowhead with its corner at (18, 8).
            p.quadTo(15.2, 5, 17.3, 7.3);
            p.moveTo(18, 3.5);
            p.lineTo(18, 8);
            p.lineTo(13.5, 8);
            break;
        case Glyph::Pin:
        case Glyph::Location:
            f.moveTo(12, 22);
            f.cubicTo(12, 22, 4.5, 14.5, 4.5, 9.5);
            f.cubicTo(4.5, 5.3, 7.9, 2, 12, 2);
            f.cubicTo(16.1, 2, 19.5, 5.3, 19.5, 9.5);
            f.cubicTo(19.5, 14.5, 12, 22, 12, 22);
            f.closeSubpath();
            f.addEllipse(QPointF(12, 9.5), 2.8, 2.8);
            // A point in the small circle lies inside both outlines, and two is an even count, so
            // the circle stays an open hole. With winding fill it could be painted over, depending
            // on the direction of the outlines.
            f.setFillRule(Qt::OddEvenFill);
            break;
        case Glyph::Avatar:
            person(p, 12);
            break;
        case Glyph::PersonAdd:
            // Drawn around x 10 instead of 12 to make room for the plus on the right.
            person(p, 10);
            p.moveTo(19, 8);
            p.lineTo(19, 14);
            p.moveTo(16, 11);
            p.lineTo(22, 11);
            break;
        case Glyph::Medical:
            p.addRoundedRect(QRectF(3.5, 7, 17, 13), 2, 2);
            p.moveTo(9, 7);
            p.lineTo(9, 4.5);
            p.lineTo(15, 4.5);
            p.lineTo(15, 7);
            p.moveTo(12, 10.5);
            p.lineTo(12, 16.5);
            p.moveTo(9, 13.5);
            p.lineTo(15, 13.5);
            break;
        case Glyph::MedicalInfo:
            p.addRoundedRect(QRectF(4.5, 3.5, 15, 17), 2, 2);
            p.moveTo(12, 7);
            p.lineTo(12, 12);
            p.moveTo(9.5, 9.5);
            p.lineTo(14.5, 9.5);
            p.moveTo(8.5, 15.5);
            p.lineTo(15.5, 15.5);
            break;
        case Glyph::Star:
            for (int i = 0; i < 10; ++i) {
                // The same construction as StarOutline in glyphs_lists.cpp, with larger radii
                // because a filled path gets no line around it: the top tip is at y 3.1, against
                // about 2.7 for the outline with half its line width.
                const qreal r = i % 2 == 0 ? 9.5 : 4.2;
                const qreal a = (-90 + i * 36) * 3.14159265 / 180.0;
                const QPointF pt(12 + r * std::cos(a), 12.6 + r * std::sin(a));
                if (i == 0) {
                    f.moveTo(pt);
                } else {
                    f.lineTo(pt);
                }
            }
            f.closeSubpath();
            break;
        case Glyph::Blocked:
            p.addEllipse(QPointF(12, 12), 8.5, 8.5);
            p.moveTo(6, 18);
            p.lineTo(18, 6);
            break;
        case Glyph::More:
            // These dots have no rim and keep their radius of 1.8, while those of MoreVert in
            // glyphs_lists.cpp, 1.4 plus half a line, come out at 2.3.
            f.addEllipse(QPointF(12, 5.5), 1.8, 1.8);
            f.addEllipse(QPointF(12, 12), 1.8, 1.8);
            f.addEllipse(QPointF(12, 18.5), 1.8, 1.8);
            break;
        case Glyph::Bookmark:
            p.moveTo(6.5, 3.5);
            p.lineTo(17.5, 3.5);
            p.lineTo(17.5, 20.5);
            p.lineTo(12, 16);
            p.lineTo(6.5, 20.5);
            p.closeSubpath();
            break;
        case Glyph::Groups:
            p.addEllipse(QPointF(12, 8), 3.2, 3.2);
            p.moveTo(6, 19);
            p.cubicTo(6, 15, 9, 13.5, 12, 13.5);
            p.cubicTo(15, 13.5, 18, 15, 18, 19);
            p.addEllipse(QPointF(5.5, 10), 2.2, 2.2);
            p.addEllipse(QPointF(18.5, 10), 2.2, 2.2);
            // The people at the sides get only their outer shoulder. It stops at x 4.5, and at
            // 19.5 on the right, short of the middle figure, which spans 6 to 18.
            p.moveTo(1.5, 18);
            p.quadTo(1.5, 14.5, 4.5, 14.2);
            p.moveTo(22.5, 18);
            p.quadTo(22.5, 14.5, 19.5, 14.2);
            break;
        case Glyph::Download:
            p.moveTo(12, 4);
            p.lineTo(12, 15);
            p.moveTo(7.5, 10.5);
            p.lineTo(12, 15);
            p.lineTo(16.5, 10.5);
            p.moveTo(5, 19.5);
            p.lineTo(19, 19.5);
            break;
        case Glyph::Pause:
            f.addRoundedRect(QRectF(6, 5, 4, 14), 1, 1);
            f.addRoundedRect(QRectF(14, 5, 4, 14), 1, 1);
            break;
        case Glyph::Link:
            // A corner radius of half the height turns each rectangle into a pill. The two overlap
            // between x 11.5 and 12.5, and the bar runs through both.
            p.addRoundedRect(QRectF(2.5, 8.5, 10, 7), 3.5, 3.5);
            p.addRoundedRect(QRectF(11.5, 8.5, 10, 7), 3.5, 3.5);
            p.moveTo(8.5, 12);
            p.lineTo(15.5, 12);
            break;
        case Glyph::Warning:
            p.moveTo(12, 3.5);
            p.lineTo(21, 19.5);
            p.lineTo(3, 19.5);
            p.closeSubpath();
            p.moveTo(12, 9.5);
            p.lineTo(12, 13.5);
            f.addEllipse(QPointF(12, 16.5), 1.1, 1.1);
            break;
        case Glyph::OpenInNew:
            p.moveTo(11, 4.5);
            p.lineTo(6.5, 4.5);
            p.quadTo(4.5, 4.5, 4.5, 6.5);
            p.lineTo(4.5, 17.5);
            p.quadTo(4.5, 19.5, 6.5, 19.5);
            p.lineTo(17.5, 19.5);
            p.quadTo(19.5, 19.5, 19.5, 17.5);
            // The frame ends here and began at (11, 4.5), so its upper right corner stays open for
            // the arrow.
            p.lineTo(19.5, 13);
            p.moveTo(14, 4.5);
            p.lineTo(19.5, 4.5);
            p.lineTo(19.5, 10);
            p.moveTo(19.5, 4.5);
            p.lineTo(11.5, 12.5);
            break;
        case Glyph::ChatBubble:
            bubble(p);
            break;
        case Glyph::ArrowForward:
            p.moveTo(4, 12);
            p.lineTo(19.5, 12);
            p.moveTo(13, 5);
            p.lineTo(20, 12);
            p.lineTo(13, 19);
            break;
    }
    return s;
}

}  // namespace

bool glyph_drawing::drawMessages(QPainter& painter, Glyph glyph, const QColor& color) {
    const Shape s = shapeFor(glyph);
    // Tested before the painter is touched, so a glyph that belongs elsewhere leaves its pen and
    // brush as they were.
    if (s.stroke.isEmpty() && s.fill.isEmpty()) return false;
    if (!s.stroke.isEmpty()) {
        painter.setPen(linePen(color, kStroke));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(s.stroke);
    }
    if (!s.fill.isEmpty()) {
        // Without a pen the solid parts keep exactly the size of their path, unlike Pen::fill in
        // glyphs_lists.cpp.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(s.fill);
    }
    return true;
}

}  // namespace ui
