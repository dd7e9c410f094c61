// The glyphs of home, its tabs and the documents page: app bar actions, row icons, call kinds,
// file kinds.
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/glyph_drawing.h"

namespace ui {
namespace {

// In grid units, so the line grows with the glyph: 1.8 pixels in a 24-pixel box, 3.6 in a 48-pixel
// one.
constexpr qreal kStroke = 1.8;

// Draws in one colour with outlines as the resting state: the brush is empty between calls, and a
// filled shape sets it and clears it again. The line pen stays on throughout, so filled shapes
// also get a stroked rim and come out 0.9 units larger on each side than their coordinates. It
// holds a reference to the painter and must not outlive it.
class Pen {
public:
    Pen(QPainter& p, const QColor& color) : p_(p), color_(color) {
        p_.setPen(glyph_drawing::linePen(color_, kStroke));
        p_.setBrush(Qt::NoBrush);
    }
    void stroke(const QPainterPath& path) {
        // With a brush set, Qt would fill an open path as if its ends were joined.
        p_.setBrush(Qt::NoBrush);
        p_.drawPath(path);
    }
    void fill(const QPainterPath& path) {
        p_.setBrush(color_);
        p_.drawPath(path);
        p_.setBrush(Qt::NoBrush);
    }
    void line(qreal x1, qreal y1, qreal x2, qreal y2) {
        p_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
    void circle(qreal cx, qreal cy, qreal r, bool filled = false) {
        p_.setBrush(filled ? QBrush(color_) : QBrush(Qt::NoBrush));
        p_.drawEllipse(QPointF(cx, cy), r, r);
        p_.setBrush(Qt::NoBrush);
    }
    void rect(qreal x, qreal y, qreal w, qreal h, qreal r, bool filled = false) {
        p_.setBrush(filled ? QBrush(color_) : QBrush(Qt::NoBrush));
        p_.drawRoundedRect(QRectF(x, y, w, h), r, r);
        p_.setBrush(Qt::NoBrush);
    }
    // Takes whole degrees, while Qt wants sixteenths of a degree, counted anticlockwise from three
    // o'clock. The bell's 180, 180 becomes 2880, 2880 and gives the lower half of the circle.
    void arc(qreal cx, qreal cy, qreal r, int startDeg, int spanDeg) {
        p_.drawArc(QRectF(cx - r, cy - r, 2 * r, 2 * r), startDeg * 16, spanDeg * 16);
    }
    // Joins the points in one path, so the corners get the pen's round join. The path is left
    // open; a closed outline has to repeat its first point, as Sweep does.
    void polyline(std::initializer_list<QPointF> points) {
        QPainterPath path;
        bool first = true;
        for (const QPointF& pt : points) {
            if (first)
                path.moveTo(pt);
            else
                path.lineTo(pt);
            first = false;
        }
        stroke(path);
    }

private:
    QPainter& p_;
    QColor color_;
};

// Body and lens share one path. The body ends at x 15.5, and the lens starts and stops on that
// edge without being closed, so the edge is not drawn twice.
QPainterPath videocam() {
    QPainterPath path;
    path.addRoundedRect(QRectF(2.5, 6.5, 13, 11), 2.4, 2.4);
    path.moveTo(15.5, 10.3);
    path.lineTo(21.5, 7.2);
    path.lineTo(21.5, 16.8);
    path.lineTo(15.5, 13.7);
    return path;
}

// A head circle over an open shoulder curve. The curve's ends lie 0.9 of halfWidth below
// shoulderY, and its control points lie on shoulderY, so its top comes only three quarters of the
// way up to that height. For PersonOutline (shoulderY 15.5, halfWidth 7) the ends are at x 5 and
// 19, y 21.8, and the top is at about y 17.1.
void person(Pen& pen, qreal cx, qreal headY, qreal headR, qreal shoulderY, qreal halfWidth) {
    pen.circle(cx, headY, headR);
    QPainterPath body;
    body.moveTo(cx - halfWidth, shoulderY + halfWidth * 0.9);
    body.cubicTo(cx - halfWidth * 0.8, shoulderY, cx + halfWidth * 0.8, shoulderY, cx + halfWidth,
                 shoulderY + halfWidth * 0.9);
    pen.stroke(body);
}

// Both directions use the same diagonal between (13, 11) and (20.5, 3.5); what tells them apart is
// the end that carries the arrowhead, the upper right for outgoing and the lower left for
// incoming.
void arrowCall(Pen& pen, bool outgoing) {
    // A small handset below and an arrow pointing away (outgoing) or towards it.
    pen.stroke(glyph_drawing::handsetPath(0.62, QPointF(1.5, 8.5)));
    if (outgoing) {
        pen.line(13, 11, 20.5, 3.5);
        pen.polyline({{15, 3.5}, {20.5, 3.5}, {20.5, 9}});
    } else {
        pen.line(20.5, 3.5, 13, 11);
        pen.polyline({{13, 5.5}, {13, 11}, {18.5, 11}});
    }
}

// The outline runs along the rim, up the right side, over the dome and down the left; closing it
// adds the last slant from (6.5, 15) to (5, 17). The clapper is a half circle hung below the rim.
// MutedBell draws over this same shape.
void bell(Pen& pen) {
    QPainterPath path;
    path.moveTo(5, 17);
    path.lineTo(19, 17);
    path.lineTo(17.5, 15);
    path.lineTo(17.5, 10.5);
    path.cubicTo(17.5, 7, 15, 4.5, 12, 4.5);
    path.cubicTo(9, 4.5, 6.5, 7, 6.5, 10.5);
    path.lineTo(6.5, 15);
    path.closeSubpath();
    pen.stroke(path);
    pen.arc(12, 18.5, 2, 180, 180);
}

// The frame shared by Calendar, Event and EventBusy. It leaves the area between the header line at
// y 9.5 and the bottom at y 20.5 free for the caller's mark.
void calendar(Pen& pen) {
    pen.rect(3.5, 5, 17, 15.5, 2);
    pen.line(3.5, 9.5, 20.5, 9.5);
    pen.line(8, 3, 8, 6.5);
    pen.line(16, 3, 16, 6.5);
}

// Draws the glyph and returns true when it has a case here. The default returns false with nothing
// drawn, which sends Glyphs::paint on to the next drawing function, but by then Pen has already
// changed the painter's pen and brush. A glyph that also has a case in a function tried earlier
// never gets this far.
bool paintIcon(QPainter& p, Glyph icon, const QColor& color) {
    Pen pen(p, color);
    switch (icon) {
        default:
            return false;
        case Glyph::Megaphone: {
            QPainterPath horn;
            horn.moveTo(4, 9.5);
            horn.lineTo(9, 9.5);
            horn.lineTo(17.5, 5);
            horn.lineTo(17.5, 19);
            horn.lineTo(9, 14.5);
            horn.lineTo(4, 14.5);
            horn.closeSubpath();
            pen.stroke(horn);
            pen.polyline({{7, 14.5}, {8.5, 20}, {11, 20}, {10.5, 15.5}});
            pen.line(20, 10, 21.5, 9);
            pen.line(20, 14, 21.5, 15);
            break;
        }
        case Glyph::MoreVert:
            pen.circle(12, 5.5, 1.4, true);
            pen.circle(12, 12, 1.4, true);
            pen.circle(12, 18.5, 1.4, true);
            break;
        case Glyph::Folder: {
            QPainterPath path;
            path.moveTo(3, 6.5);
            // The control point is the square corner (3, 5) itself, so the curve rounds it off
            // over 1.5 units. The other three outer corners work the same way.
            path.quadTo(3, 5, 4.5, 5);
            path.lineTo(9.5, 5);
            path.lineTo(11.5, 7);
            path.lineTo(19.5, 7);
            path.quadTo(21, 7, 21, 8.5);
            path.lineTo(21, 17.5);
            path.quadTo(21, 19, 19.5, 19);
            path.lineTo(4.5, 19);
            path.quadTo(3, 19, 3, 17.5);
            path.closeSubpath();
            pen.stroke(path);
            break;
        }
        case Glyph::GroupAdd:
            // The figure is moved left to x 9 and narrowed to a half width of 6, so its shoulders
            // end at x 15 and the plus sign has the space from 16 to 22.
            person(pen, 9, 8, 3.2, 15, 6);
            pen.line(19, 7, 19, 13);
            pen.line(16, 10, 22, 10);
            break;
        case Glyph::VideoCall:
            pen.stroke(videocam());
            // The plus is centred on (9, 12), the middle of the body alone without the lens.
            pen.line(9, 9.5, 9, 14.5);
            pen.line(6.5, 12, 11.5, 12);
            break;
        case Glyph::StarOutline: {
            QPainterPath star;
            // Ten points 36 degrees apart, alternating between radius 9 for the tips and 4 for the
            // notches. As y grows downwards, -90 degrees is the top: i 0 gives (12, 3.6) and i 1,
            // at -54 degrees, about (14.35, 9.36). The star reaches 9 units above its centre but
            // only about 7.3 below it, which the centre's y of 12.6 partly evens out.
            for (int i = 0; i < 10; ++i) {
                const qreal r = i % 2 == 0 ? 9.0 : 4.0;
                const qreal a = (-90 + i * 36) * M_PI / 180.0;
                const QPointF pt(12 + r * std::cos(a), 12.6 + r * std::sin(a));
                if (i == 0)
                    star.moveTo(pt);
                else
                    star.lineTo(pt);
            }
            star.closeSubpath();
            pen.stroke(star);
            break;
        }
        case Glyph::Devices:
            pen.rect(2.5, 5, 13, 10, 1.2);
            pen.line(1.5, 18, 14, 18);
            pen.rect(16.5, 8, 5, 11, 1.2);
            break;
        case Glyph::Settings: {
            pen.circle(12, 12, 3);
            QPainterPath gear;
            // Sixteen points 22.5 degrees apart, taken in pairs: an even i / 2 gives the outer
            // radius 9, an odd one the inner 6.8. That makes four teeth with four flats between
            // them. The 11.25 degree offset centres each pair on its direction: points 0 and 1 lie
            // at -11.25 and 11.25 degrees, so the first tooth faces right and the others down,
            // left and up.
            for (int i = 0; i < 16; ++i) {
                const qreal r = (i / 2) % 2 == 0 ? 9.0 : 6.8;
                const qreal a = (i * 22.5 - 11.25) * M_PI / 180.0;
                const QPointF pt(12 + r * std::cos(a), 12 + r * std::sin(a));
                if (i == 0)
                    gear.moveTo(pt);
                else
                    gear.lineTo(pt);
            }
            gear.closeSubpath();
            pen.stroke(gear);
            break;
        }
        case Glyph::PersonOutline:
            person(pen, 12, 8, 3.8, 15.5, 7);
            break;
        case Glyph::Person: {
            pen.circle(12, 8, 4, true);
            QPainterPath body;
            body.moveTo(4, 20.5);
            body.cubicTo(4, 15, 20, 15, 20, 20.5);
            // Closing draws the flat base at y 20.5; the rim of the line pen then reaches to about
            // 21.4.
            body.closeSubpath();
            pen.fill(body);
            break;
        }
        case Glyph::BookmarkFilled: {
            QPainterPath path;
            path.moveTo(6, 3.5);
            path.lineTo(18, 3.5);
            path.lineTo(18, 20.5);
            path.lineTo(12, 16);
            path.lineTo(6, 20.5);
            path.closeSubpath();
            pen.fill(path);
            break;
        }
        case Glyph::MutedBell:
            bell(pen);
            // Bell and slash have the same colour, so the slash stays visible only because the
            // bell is an outline.
            pen.line(3.5, 3.5, 20.5, 20.5);
            break;
        case Glyph::Cleaning:
            pen.line(15, 3, 12.5, 11);
            pen.rect(7, 11, 11, 3, 1);
            pen.polyline({{7.5, 14}, {6, 21}, {19, 21}, {17.5, 14}});
            pen.line(10.5, 17, 10, 21);
            pen.line(14.5, 17, 15, 21);
            break;
        case Glyph::Exit:
            // The frame is open on the right, where the arrow passes out of it.
            pen.polyline({{10, 4}, {4, 4}, {4, 20}, {10, 20}});
            pen.line(9, 12, 20, 12);
            pen.polyline({{16, 8}, {20, 12}, {16, 16}});
            break;
        case Glyph::Delete:
            pen.line(4, 6.5, 20, 6.5);
            pen.polyline({{9, 6.5}, {9.5, 3.5}, {14.5, 3.5}, {15, 6.5}});
            // Left open at the top, because the lid line at y 6.5 already closes it.
            pen.polyline({{6, 6.5}, {7, 20.5}, {17, 20.5}, {18, 6.5}});
            pen.line(10, 10, 10, 17);
            pen.line(14, 10, 14, 17);
            break;
        case Glyph::Block:
            pen.circle(12, 12, 8.5);
            // Each end is 6 units from the centre on both axes, about 8.49 in a straight line, so
            // the bar meets the circle of radius 8.5.
            pen.line(6, 18, 18, 6);
            break;
        case Glyph::CallMissed:
            pen.polyline({{3.5, 6}, {10, 12.5}, {17, 5.5}});
            pen.polyline({{12.5, 5.5}, {17, 5.5}, {17, 10}});
            {
                // The braces give this path a scope of its own; without them the later case labels
                // would jump past its construction, which C++ does not allow.
                QPainterPath base;
                base.moveTo(2.5, 19);
                base.cubicTo(8, 13.5, 16, 13.5, 21.5, 19);
                pen.stroke(base);
            }
            break;
        case Glyph::CallMade:
            arrowCall(pen, true);
            break;
        case Glyph::CallReceived:
            arrowCall(pen, false);
            break;
        case Glyph::Phone:
            pen.stroke(glyph_drawing::handsetPath());
            break;
        case Glyph::Videocam:
            pen.stroke(videocam());
            break;
        case Glyph::Camera: {
            QPainterPath body;
            body.moveTo(3, 8);
            body.quadTo(3, 6.5, 4.5, 6.5);
            body.lineTo(7.5, 6.5);
            body.lineTo(9, 4.5);
            body.lineTo(15, 4.5);
            body.lineTo(16.5, 6.5);
            body.lineTo(19.5, 6.5);
            body.quadTo(21, 6.5, 21, 8);
            body.lineTo(21, 18);
            body.quadTo(21, 19.5, 19.5, 19.5);
            body.lineTo(4.5, 19.5);
            body.quadTo(3, 19.5, 3, 18);
            body.closeSubpath();
            pen.stroke(body);
            // The lens is centred on the body without its hump: y 6.5 to 19.5 has its middle at
            // 13.
            pen.circle(12, 13, 3.5);
            break;
        }
        case Glyph::Pencil: {
            QPainterPath path;
            path.moveTo(4, 20);
            path.lineTo(5, 15.5);
            path.lineTo(15.5, 5);
            path.lineTo(19, 8.5);
            path.lineTo(8.5, 19);
            path.closeSubpath();
            pen.stroke(path);
            // Both ends lie on the long edges of the shaft, where x + y is 20.5 on one side and
            // 27.5 on the other, so the line runs straight across. Moving an edge means moving
            // these points as well.
            pen.line(13.5, 7, 17, 10.5);
            break;
        }
        case Glyph::Plus:
            pen.line(12, 5, 12, 19);
            pen.line(5, 12, 19, 12);
            break;
        case Glyph::Chat: {
            QPainterPath path;
            path.moveTo(4, 4.5);
            path.lineTo(20, 4.5);
            path.lineTo(20, 16.5);
            path.lineTo(8, 16.5);
            // The left side runs on below the bubble's bottom edge at y 16.5, which makes the
            // tail.
            path.lineTo(4, 20.5);
            path.closeSubpath();
            pen.fill(path);
            break;
        }
        case Glyph::AddCall:
            pen.stroke(glyph_drawing::handsetPath(0.8, QPointF(0.5, 4)));
            pen.line(18, 3, 18, 10);
            pen.line(14.5, 6.5, 21.5, 6.5);
            break;
        case Glyph::Event:
            calendar(pen);
            pen.rect(13, 13, 4, 4, 0.5, true);
            break;
        case Glyph::EventBusy:
            calendar(pen);
            pen.line(9.5, 12.5, 14.5, 17.5);
            pen.line(14.5, 12.5, 9.5, 17.5);
            break;
        case Glyph::Presenter:
            pen.rect(3, 3.5, 18, 11, 1);
            pen.line(12, 14.5, 12, 17);
            pen.line(8, 21, 12, 17);
            pen.line(16, 21, 12, 17);
            break;
        case Glyph::Share:
            pen.circle(18, 5.5, 2.5);
            pen.circle(6, 12, 2.5);
            pen.circle(18, 18.5, 2.5);
            // The connecting lines stop at the rims: (8.2, 10.8) is 2.5 units from the centre (6,
            // 12). Drawn from centre to centre they would show inside the hollow circles.
            pen.line(8.2, 10.8, 15.8, 6.7);
            pen.line(8.2, 13.2, 15.8, 17.3);
            break;
        case Glyph::Sweep:
            pen.line(20.5, 3.5, 12, 12);
            pen.polyline({{9, 10}, {14, 15}, {10, 20.5}, {3.5, 14}, {9, 10}});
            pen.line(6.5, 17.5, 9, 15);
            break;
        case Glyph::Forum:
            pen.polyline({{3, 14}, {3, 3.5}, {16, 3.5}, {16, 11}, {7, 11}, {3, 14}});
            // The second bubble is left open where the first one lies, since outlines cannot hide
            // one another.
            pen.polyline({{19, 7}, {21, 7}, {21, 20.5}, {17.5, 17}, {8, 17}, {8, 14}});
            break;
        case Glyph::Chevron:
            pen.polyline({{9, 5.5}, {15.5, 12}, {9, 18.5}});
            break;
        case Glyph::Calendar:
            calendar(pen);
            break;
        case Glyph::Movie:
            pen.rect(3, 5, 18, 14, 1.5);
            pen.line(3, 9, 21, 9);
            pen.line(8, 5, 9.5, 9);
            pen.line(13, 5, 14.5, 9);
            pen.line(18, 5, 19.5, 9);
            break;
        case Glyph::Description:
            // One stroke goes round the sheet back to (14, 3) and then on through (14, 7) to (18,
            // 7) for the folded corner. File repeats these points without the text lines, so the
            // two should change together.
            pen.polyline({{14, 3}, {6, 3}, {6, 21}, {18, 21}, {18, 7}, {14, 3}, {14, 7}, {18, 7}});
            pen.line(9, 12, 15, 12);
            pen.line(9, 15.5, 15, 15.5);
            break;
        case Glyph::AudioTrack:
            pen.circle(8.5, 17, 3);
            // The stem starts at x 11.5, the right edge of the note head: 8.5 plus its radius of
            // 3.
            pen.polyline({{11.5, 17}, {11.5, 4}, {18, 4}, {18, 7.5}, {11.5, 7.5}});
            break;
        case Glyph::LocationPin: {
            QPainterPath pin;
            pin.moveTo(12, 21);
            pin.cubicTo(7, 15.5, 5, 12.5, 5, 9.5);
            pin.cubicTo(5, 5.5, 8, 3, 12, 3);
            pin.cubicTo(16, 3, 19, 5.5, 19, 9.5);
            pin.cubicTo(19, 12.5, 17, 15.5, 12, 21);
            pin.closeSubpath();
            // Stroked, so this pin is hollow, while Location in glyphs_messages.cpp is a solid one
            // with a hole.
            pen.stroke(pin);
            pen.circle(12, 9.5, 2.3);
            break;
        }
        case Glyph::File:
            pen.polyline({{14, 3}, {6, 3}, {6, 21}, {18, 21}, {18, 7}, {14, 3}, {14, 7}, {18, 7}});
            break;
        case Glyph::Apps:
            // The squares start at 4, 10.5 and 17 and are 3 wide, so the grid covers 4 to 20 and
            // sits centred in the 24 units.
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col)
                    pen.rect(4 + col * 6.5, 4 + row * 6.5, 3, 3, 0.6, true);
            break;
        case Glyph::VideoLibrary:
            pen.rect(6.5, 3, 14.5, 14.5, 1.5);
            // The card behind shows only its left and bottom edges; the front frame takes the
            // place of the rest.
            pen.polyline({{3, 7}, {3, 21}, {17, 21}});
            {
                QPainterPath play;
                play.moveTo(11.5, 7);
                play.lineTo(16.5, 10.25);
                play.lineTo(11.5, 13.5);
                play.closeSubpath();
                pen.fill(play);
            }
            break;
    }
    return true;
}

}  // namespace

bool glyph_drawing::drawLists(QPainter& painter, Glyph glyph, const QColor& color) {
    return paintIcon(painter, glyph, color);
}

}  // namespace ui
