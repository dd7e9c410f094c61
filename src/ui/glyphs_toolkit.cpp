// The toolkit's own glyphs: navigation, checks, chevrons, the image viewer's controls.
#include <QPainter>
#include <QPainterPath>

#include "ui/glyph_drawing.h"

namespace ui {
namespace {

// Pen width for the glyphs of this set, all of which are stroked and none filled.
constexpr qreal kStroke = 2.0;

// Returns the glyph as one path, where each moveTo lifts the pen to start a separate stroke. An
// unlisted name gives an empty path, which drawToolkit reads as not found, so a new case must add
// at least one line or shape.
QPainterPath pathFor(Glyph name) {
    QPainterPath p;
    switch (name) {
        default:
            break;
        case Glyph::Back:
            p.moveTo(20, 12);
            // Stops half a unit short of the arrow's tip at x = 4, which the next stroke draws.
            p.lineTo(4.5, 12);
            p.moveTo(11, 5);
            p.lineTo(4, 12);
            p.lineTo(11, 19);
            break;
        case Glyph::Close:
            p.moveTo(6, 6);
            p.lineTo(18, 18);
            p.moveTo(18, 6);
            p.lineTo(6, 18);
            break;
        case Glyph::Search:
            p.addEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
            // The lens's rim is at about (15.1, 15.1) on this diagonal, so the handle starts just
            // outside it and the pen's width closes the difference.
            p.moveTo(15.3, 15.3);
            p.lineTo(20, 20);
            break;
        case Glyph::Clock:
            p.addEllipse(QPointF(12, 12), 8.5, 8.5);
            p.moveTo(12, 7.5);
            p.lineTo(12, 12);
            p.lineTo(15, 14);
            break;
        case Glyph::Check:
            p.moveTo(5, 12.5);
            p.lineTo(10, 17.5);
            p.lineTo(19, 7);
            break;
        case Glyph::ChevronDown:
            p.moveTo(7, 10);
            p.lineTo(12, 15);
            p.lineTo(17, 10);
            break;
        case Glyph::ChevronRight:
            p.moveTo(10, 7);
            p.lineTo(15, 12);
            p.lineTo(10, 17);
            break;
        case Glyph::Image:
            p.addRoundedRect(QRectF(3.5, 4.5, 17, 15), 2.5, 2.5);
            p.addEllipse(QPointF(9, 9.5), 1.6, 1.6);
            p.moveTo(4, 17);
            p.lineTo(9.5, 12.5);
            p.lineTo(13, 15.5);
            p.lineTo(16, 13);
            p.lineTo(20, 16.5);
            break;
        case Glyph::BrokenImage:
            // Two open halves of a frame with a zigzag tear between them. At the x positions they
            // share, the lower edge runs 5 below the upper: at x = 7 it is 14 against 9, at x =
            // 10.5 it is 17 against 12.
            p.moveTo(20.5, 11);
            p.lineTo(20.5, 7);
            p.quadTo(20.5, 4.5, 18, 4.5);
            p.lineTo(6, 4.5);
            p.quadTo(3.5, 4.5, 3.5, 7);
            p.lineTo(3.5, 12);
            p.lineTo(7, 9);
            p.lineTo(10.5, 12);
            p.lineTo(14, 9);
            p.lineTo(17.5, 12);
            p.moveTo(3.5, 15.5);
            p.lineTo(3.5, 17);
            p.quadTo(3.5, 19.5, 6, 19.5);
            p.lineTo(18, 19.5);
            p.quadTo(20.5, 19.5, 20.5, 17);
            p.lineTo(20.5, 14.5);
            p.lineTo(17.5, 17);
            p.lineTo(14, 14);
            p.lineTo(10.5, 17);
            p.lineTo(7, 14);
            p.lineTo(3.5, 15.5);
            break;
        case Glyph::ZoomIn:
        case Glyph::ZoomOut:
            p.addEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
            p.moveTo(15.3, 15.3);
            p.lineTo(20, 20);
            p.moveTo(7.5, 10.5);
            p.lineTo(13.5, 10.5);
            // Both glyphs share the lens, handle and horizontal bar; the vertical bar, also
            // centred on (10.5, 10.5), turns the minus into a plus.
            if (name == Glyph::ZoomIn) {
                p.moveTo(10.5, 7.5);
                p.lineTo(10.5, 13.5);
            }
            break;
        case Glyph::Fit:
            // Four separate corners of the square from 4 to 20, with arms of 5, so 6 units stay
            // open in the middle of each side.
            p.moveTo(4, 9);
            p.lineTo(4, 4);
            p.lineTo(9, 4);
            p.moveTo(15, 4);
            p.lineTo(20, 4);
            p.lineTo(20, 9);
            p.moveTo(20, 15);
            p.lineTo(20, 20);
            p.lineTo(15, 20);
            p.moveTo(9, 20);
            p.lineTo(4, 20);
            p.lineTo(4, 15);
            break;
    }
    return p;
}

}  // namespace

bool glyph_drawing::drawToolkit(QPainter& painter, Glyph glyph, const QColor& color) {
    const QPainterPath path = pathFor(glyph);
    // Checked before the pen and brush are set, so a false result leaves the painter as it was.
    if (path.isEmpty()) return false;
    painter.setPen(linePen(color, kStroke));
    // Open strokes such as Check would otherwise be filled as if they were closed, with whatever
    // brush the painter already had.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    return true;
}

}  // namespace ui
