/*
 * Draws small icons from vector shapes on a 24-unit grid: onto a given painter, into a QIcon, or
 * as a widget of fixed size. All three go through AuthIcons::paint, which fits the grid into the
 * box and calls paintGrid. There each case first picks outline or fill through strokeOnly or
 * fillOnly, then draws; later shapes cover earlier ones. A new icon needs only a case in
 * paintGrid, in grid units.
 */
#include "features/auth/auth_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr qreal kStroke = 1.8;

// Sets pen and brush together, since a case may switch between outline and fill and would
// otherwise inherit half of the other mode. The width is in grid units and grows with the icon.
void strokeOnly(QPainter& p, const QColor& color) {
    p.setPen(QPen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

void fillOnly(QPainter& p, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
}

// Expects a painter already moved and scaled to the grid, and changes its pen and brush freely;
// the caller saves and restores them.
void paintGrid(QPainter& p, AuthIcon icon, const QColor& c) {
    switch (icon) {
        case AuthIcon::ErrorOutline:
            strokeOnly(p, c);
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
            // With the outline pen still on, this dot would grow from 2.4 to 4.2 units across, as
            // half the stroke lies outside the shape on either side.
            fillOnly(p, c);
            p.drawEllipse(QPointF(12, 16.4), 1.2, 1.2);
            break;
        case AuthIcon::TimerOff:
            strokeOnly(p, c);
            // Starts at 60 degrees and turns 300 anticlockwise, so the dial is open at the upper
            // right.
            p.drawArc(QRectF(4, 5, 16, 16), 60 * 16, 300 * 16);
            p.drawLine(QPointF(9.5, 2.5), QPointF(14.5, 2.5));
            p.drawLine(QPointF(12, 9), QPointF(12, 13));
            p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
            break;
        case AuthIcon::Lock:
            strokeOnly(p, c);
            p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2.2, 2.2);
            // The upper half of an ellipse 9 high, ending at y = 4 + 4.5 = 8.5; the two short
            // lines carry it down to the body at 10.5.
            p.drawArc(QRectF(8, 4, 8, 9), 0, 180 * 16);
            p.drawLine(QPointF(8, 8.5), QPointF(8, 10.5));
            p.drawLine(QPointF(16, 8.5), QPointF(16, 10.5));
            fillOnly(p, c);
            p.drawEllipse(QPointF(12, 15.5), 1.4, 1.4);
            break;
        case AuthIcon::Mail: {
            strokeOnly(p, c);
            p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
            QPainterPath flap;
            flap.moveTo(3.8, 7);
            flap.lineTo(12, 13);
            flap.lineTo(20.2, 7);
            p.drawPath(flap);
            break;
        }
        case AuthIcon::Sms: {
            strokeOnly(p, c);
            QPainterPath bubble;
            bubble.addRoundedRect(QRectF(3, 4, 18, 13), 3, 3);
            p.drawPath(bubble);
            // Left open along y = 17, the bubble's lower edge, which already draws that side.
            QPainterPath tail;
            tail.moveTo(7, 17);
            tail.lineTo(6, 21);
            tail.lineTo(11, 17);
            p.drawPath(tail);
            fillOnly(p, c);
            for (qreal x : {8.0, 12.0, 16.0}) p.drawEllipse(QPointF(x, 10.5), 1.2, 1.2);
            break;
        }
        case AuthIcon::Phone:
            strokeOnly(p, c);
            p.drawRoundedRect(QRectF(6.5, 2.5, 11, 19), 2.4, 2.4);
            p.drawLine(QPointF(10.5, 18.5), QPointF(13.5, 18.5));
            break;
        case AuthIcon::Eye:
        // Both states share one drawing, so switching between them changes nothing but the slash.
        case AuthIcon::EyeOff: {
            strokeOnly(p, c);
            QPainterPath eye;
            eye.moveTo(2.5, 12);
            // A quadratic curve goes only halfway to its control point: the upper lid peaks at (12
            // + 2.5) / 2 = 7.25 and the lower reaches 16.75, which leaves room for the iris from 9
            // to 15.
            eye.quadTo(12, 2.5, 21.5, 12);
            eye.quadTo(12, 21.5, 2.5, 12);
            p.drawPath(eye);
            p.drawEllipse(QPointF(12, 12), 3, 3);
            if (icon == AuthIcon::EyeOff) p.drawLine(QPointF(4, 4), QPointF(20, 20));
            break;
        }
        case AuthIcon::Hourglass: {
            strokeOnly(p, c);
            p.drawLine(QPointF(6, 3), QPointF(18, 3));
            p.drawLine(QPointF(6, 21), QPointF(18, 21));
            QPainterPath glass;
            glass.moveTo(7, 3);
            glass.cubicTo(7, 9, 11, 10, 11, 12);
            glass.cubicTo(11, 14, 7, 15, 7, 21);
            // A second moveTo starts a separate wall, so no line joins the two. They come closest
            // at y = 12, two units apart.
            glass.moveTo(17, 3);
            glass.cubicTo(17, 9, 13, 10, 13, 12);
            glass.cubicTo(13, 14, 17, 15, 17, 21);
            p.drawPath(glass);
            fillOnly(p, c);
            QPainterPath sand;
            sand.moveTo(8.5, 19.5);
            sand.lineTo(12, 16);
            sand.lineTo(15.5, 19.5);
            sand.closeSubpath();
            p.drawPath(sand);
            break;
        }
        case AuthIcon::Clock:
            strokeOnly(p, c);
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawLine(QPointF(12, 7), QPointF(12, 12));
            p.drawLine(QPointF(12, 12), QPointF(15.5, 14));
            break;
        case AuthIcon::Refresh: {
            strokeOnly(p, c);
            // Turns from 45 to 325 degrees and leaves a gap of 80 at the right. The filled head
            // sits on the end at 45 degrees, so changing the start angle means moving the head as
            // well.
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
        case AuthIcon::SignOut: {
            strokeOnly(p, c);
            QPainterPath door;
            door.moveTo(10, 4);
            door.lineTo(5, 4);
            door.lineTo(5, 20);
            door.lineTo(10, 20);
            p.drawPath(door);
            // The arrow begins in the open side of the door frame, whose path is not closed for
            // that reason.
            p.drawLine(QPointF(9.5, 12), QPointF(20, 12));
            QPainterPath head;
            head.moveTo(16.5, 8.5);
            head.lineTo(20, 12);
            head.lineTo(16.5, 15.5);
            p.drawPath(head);
            break;
        }
        case AuthIcon::Camera: {
            strokeOnly(p, c);
            QPainterPath body;
            body.moveTo(3, 8);
            body.lineTo(7.5, 8);
            body.lineTo(9, 5.5);
            body.lineTo(15, 5.5);
            body.lineTo(16.5, 8);
            body.lineTo(21, 8);
            body.lineTo(21, 19);
            body.lineTo(3, 19);
            body.closeSubpath();
            p.drawPath(body);
            p.drawEllipse(QPointF(12, 13.2), 3.4, 3.4);
            break;
        }
        case AuthIcon::Person: {
            // Head and shoulders are filled without an outline, so the gap between them, from 12.2
            // to 13.5, stays clear.
            fillOnly(p, c);
            p.drawEllipse(QPointF(12, 8), 4.2, 4.2);
            QPainterPath shoulders;
            shoulders.moveTo(4, 21);
            shoulders.cubicTo(4, 15, 8, 13.5, 12, 13.5);
            shoulders.cubicTo(16, 13.5, 20, 15, 20, 21);
            shoulders.closeSubpath();
            p.drawPath(shoulders);
            break;
        }
        case AuthIcon::Tick: {
            fillOnly(p, c);
            p.drawEllipse(QPointF(12, 12), 10, 10);
            p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath tick;
            tick.moveTo(7.5, 12.3);
            tick.lineTo(10.6, 15.3);
            tick.lineTo(16.6, 9);
            // drawPath fills even an open path, as if its ends were joined. With the disc's brush
            // still set, the tick would gain a filled triangle; drawLine, as used for the cross,
            // does not fill.
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
            break;
        }
        case AuthIcon::Cross:
            fillOnly(p, c);
            p.drawEllipse(QPointF(12, 12), 10, 10);
            p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
            p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
            break;
        case AuthIcon::DropDown: {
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
}

}  // namespace

void AuthIcons::paint(QPainter& painter, AuthIcon icon, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Uses the shorter side and centres it, so the icon keeps its proportions: a box 40 x 24 gives
    // a side of 24, starting 8 units from the left.
    const qreal side = std::min(box.width(), box.height());
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    paintGrid(painter, icon, color);
    painter.restore();
}

QIcon AuthIcons::icon(AuthIcon icon, const QColor& color, int size) {
    QIcon result;
    // One pixmap for ordinary screens and one for double density: a size of 20 gives 20 and 40
    // pixels, and QIcon picks the one that suits.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * ratio);
        // Must precede the painter: with the ratio set, drawing stays in logical units, so the
        // same box of size x size fills both pixmaps.
        pixmap.setDevicePixelRatio(ratio);
        // A new pixmap's content is undefined, so it is cleared before the icon goes on.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(p, icon, QRectF(0, 0, size, size), color);
        // Painting has to end before the pixmap is handed to the icon.
        p.end();
        result.addPixmap(pixmap);
    }
    return result;
}

AuthIconView::AuthIconView(AuthIcon icon, int size, const QColor& color, QWidget* parent)
    : QWidget(parent), icon_(icon), size_(size), color_(color) {
    setFixedSize(size, size);
    // Clicks pass through to whatever lies beneath, so an icon placed on a button does not swallow
    // them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AuthIconView::setIcon(AuthIcon icon) {
    icon_ = icon;
    // Only schedules a repaint; several changes before the next paint event are drawn once.
    update();
}

void AuthIconView::setColor(const QColor& color) {
    color_ = color;
    update();
}

void AuthIconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    AuthIcons::paint(p, icon_, QRectF(rect()), color_);
}
