#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QPointF>

#include "ui/glyph.h"

// Inside the glyph registry: each glyphs_*.cpp file draws its glyphs on a 24-unit grid that
// Glyphs::paint has already scaled to the box, and says whether the glyph was one of its own.
namespace ui::glyph_drawing {

constexpr qreal kGrid = 24.0;

// The one line style of every glyph: round caps and joins in the glyph's colour.
[[nodiscard]] inline QPen linePen(const QColor& color, qreal weight) {
    return QPen(color, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The phone handset of the call glyphs, scaled and then moved on the grid.
[[nodiscard]] QPainterPath handsetPath(qreal scale = 1.0, QPointF offset = {});

// Outlines only, or solid shapes only, in the glyph's colour.
inline void strokeOnly(QPainter& p, const QColor& color, qreal weight) {
    p.setPen(linePen(color, weight));
    p.setBrush(Qt::NoBrush);
}
inline void fillOnly(QPainter& p, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
}

bool drawToolkit(QPainter& painter, Glyph glyph, const QColor& color);
bool drawTabs(QPainter& painter, Glyph glyph, const QColor& color);
bool drawLock(QPainter& painter, Glyph glyph, const QColor& color);
bool drawSignIn(QPainter& painter, Glyph glyph, const QColor& color);
bool drawLists(QPainter& painter, Glyph glyph, const QColor& color);
bool drawMessages(QPainter& painter, Glyph glyph, const QColor& color);
bool drawSettings(QPainter& painter, Glyph glyph, const QColor& color);
bool drawMeeting(QPainter& painter, Glyph glyph, const QColor& color);

}  // namespace ui::glyph_drawing
