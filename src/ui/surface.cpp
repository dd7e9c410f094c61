/*
 * Paints a filled panel whose corners can be rounded one by one. The setters store their value and
 * schedule a repaint, and paintEvent() builds the outline afresh from that state.
 */
#include "ui/surface.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/style.h"

namespace ui {

Surface::Surface(int radius, int corners, QWidget* parent)
    : QWidget(parent), radius_(radius), corners_(corners) {}

void Surface::setRadius(int radius) {
    radius_ = radius;
    update();
}

void Surface::setCorners(int corners) {
    corners_ = corners;
    update();
}

void Surface::setTransparent(bool transparent) {
    transparent_ = transparent;
    update();
}

void Surface::paintEvent(QPaintEvent*) {
    if (transparent_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const qreal rad = radius_;
    // A corner whose bit is not set gets radius 0, which shrinks its curve to a point and leaves
    // it square. With corners 3 (TopLeft and TopRight) and radius 18, only the top is rounded.
    auto radiusAt = [&](Corner c) { return (corners_ & c) ? rad : 0.0; };
    QPainterPath path;
    // The outline runs clockwise from the top edge, with each corner point as the control point of
    // its curve.
    path.moveTo(r.left() + radiusAt(TopLeft), r.top());
    path.lineTo(r.right() - radiusAt(TopRight), r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + radiusAt(TopRight));
    path.lineTo(r.right(), r.bottom() - radiusAt(BottomRight));
    path.quadTo(r.right(), r.bottom(), r.right() - radiusAt(BottomRight), r.bottom());
    path.lineTo(r.left() + radiusAt(BottomLeft), r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - radiusAt(BottomLeft));
    path.lineTo(r.left(), r.top() + radiusAt(TopLeft));
    path.quadTo(r.left(), r.top(), r.left() + radiusAt(TopLeft), r.top());
    p.fillPath(path, Style::surface(palette()));
}

}  // namespace ui
