/*
 * Collects a drag as points relative to the board and hands it on as one or more strokes. The
 * owner must set the board size before adding points, and call end() when the drag stops.
 */
#include "features/room/whiteboard_pen.h"

#include <algorithm>
#include <cmath>

WhiteboardPen::WhiteboardPen(std::function<void(const WhiteboardStroke&)> onStrokeDone)
    : onStrokeDone_(std::move(onStrokeDone)) {}

// An area of 1600x1000 gives a 1600x900 board, 50 down from the top. In 1000x400 the full width
// would need a height of 563, so the height rules instead: 711x400, 144 in from the left.
QRect WhiteboardPen::fitBoard(QRect area) {
    if (area.width() <= 0 || area.height() <= 0) return QRect(area.topLeft(), QSize(0, 0));
    int width = area.width();
    int height = int(std::lround(width / kAspect));
    if (height > area.height()) {
        height = area.height();
        width = int(std::lround(height * kAspect));
    }
    return QRect(area.left() + (area.width() - width) / 2,
                 area.top() + (area.height() - height) / 2, width, height);
}

WhiteboardStroke WhiteboardPen::stroke() const {
    WhiteboardStroke s;
    s.color = color_;
    s.width = kWidth;
    s.points = points_;
    return s;
}

void WhiteboardPen::add(QPointF position) {
    if (boardSize_.width() <= 0 || boardSize_.height() <= 0) return;
    // A drag that leaves the board is clamped to its edge, so the line runs along the border.
    points_.append(QPointF(std::clamp(position.x() / boardSize_.width(), 0.0, 1.0),
                           std::clamp(position.y() / boardSize_.height(), 0.0, 1.0)));
    if (points_.size() < WhiteboardStroke::kMaxPoints) return;
    const QPointF last = points_.last();
    if (onStrokeDone_) onStrokeDone_(stroke());
    // The new line starts at the old one's last point, which leaves no gap between the two. If the
    // drag ends right here, end() drops that lone point and nothing drawn is lost.
    points_ = {last};
}

void WhiteboardPen::end() {
    if (points_.size() > 1 && onStrokeDone_) onStrokeDone_(stroke());
    points_.clear();
}
