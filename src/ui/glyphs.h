#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

#include "ui/glyph.h"

class QPainter;

namespace ui {

// The glyph registry: every line icon of the program, drawn as vectors on a 24-unit grid so
// that it stays sharp at any size and takes any colour of the palette.
class Glyphs final {
public:
    Glyphs() = delete;

    // Paints `glyph` into the square centred in `box`.
    static void paint(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color);
    // The glyph as an icon of `size` pixels, at one and two device pixels per pixel.
    [[nodiscard]] static QIcon icon(Glyph glyph, const QColor& color, int size = 24);
};

}  // namespace ui
