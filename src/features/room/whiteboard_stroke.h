#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <optional>

// One finished line on the shared board: its colour (ARGB), width in logical pixels and
// points as fractions of the board's width and height, so that every participant's board
// shows it in the same place whatever its size.
struct WhiteboardStroke final {
    // Bounds a received stroke must keep; the drawing side splits longer lines.
    static constexpr int kMaxPoints = 1500;
    static constexpr double kMinWidth = 0.5;
    static constexpr double kMaxWidth = 32;

    quint32 color = 0xFF111111;
    double width = 3;
    QList<QPointF> points;

    // {"c": colour, "w": width, "p": [x0, y0, x1, y1, ...]}, keys in that order.
    [[nodiscard]] QByteArray toJson() const;
    // None when "c", "w" or "p" is missing, not a finite number (or list of them), or the
    // stroke has more than kMaxPoints points. A trailing odd number is ignored; points are
    // clamped to 0..1 and the width to kMinWidth..kMaxWidth.
    [[nodiscard]] static std::optional<WhiteboardStroke> fromJson(const QJsonObject& object);

    bool operator==(const WhiteboardStroke&) const = default;
};
