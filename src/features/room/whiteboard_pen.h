#pragma once

#include <QList>
#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <array>
#include <functional>

#include "features/room/whiteboard_stroke.h"

// The stroke being drawn on the board: the pen's colour, the points so far as fractions of
// the board, and the board's size at its last layout. Widget-free, so that the drawing rules
// are tested without a pointer.
class WhiteboardPen final {
public:
    static constexpr std::array<quint32, 5> kPalette{0xFF111111, 0xFFD32F2F, 0xFF1976D2, 0xFF2E7D32,
                                                     0xFFF9A825};
    static constexpr double kWidth = 3;
    // Every member's board has this shape (width to height), whatever their window's: the
    // same stroke lands on the same spot of the drawing for everyone.
    static constexpr double kAspect = 16.0 / 9.0;

    // The largest board of kAspect centred in `area`; the rest of the area is letterbox.
    [[nodiscard]] static QRect fitBoard(QRect area);

    // Receives each finished stroke.
    explicit WhiteboardPen(std::function<void(const WhiteboardStroke&)> onStrokeDone);

    void setBoardSize(QSizeF size) { boardSize_ = size; }
    [[nodiscard]] QSizeF boardSize() const { return boardSize_; }
    void setColor(quint32 color) { color_ = color; }
    [[nodiscard]] quint32 color() const { return color_; }
    [[nodiscard]] const QList<QPointF>& points() const { return points_; }

    // A position on the board in pixels; ignored while the board has no size. A line that
    // reaches the points a message may carry is handed on and goes on as a new one.
    void add(QPointF position);
    // The drag ended: a line of two points or more is handed on; a single point is dropped.
    void end();

private:
    [[nodiscard]] WhiteboardStroke stroke() const;

    std::function<void(const WhiteboardStroke&)> onStrokeDone_;
    QSizeF boardSize_;
    quint32 color_ = kPalette[0];
    QList<QPointF> points_;
};
