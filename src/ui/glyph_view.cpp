/*
 * Paints one glyph over the widget's whole fixed square. The setters store the new value and
 * schedule a repaint, so several changes in one event loop turn can share a single paint.
 */
#include "ui/glyph_view.h"

#include <QPainter>

#include "ui/glyphs.h"

namespace ui {

GlyphView::GlyphView(Glyph glyph, int size, const QColor& color, QWidget* parent)
    : QWidget(parent), glyph_(glyph), size_(size), color_(color) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlyphView::setGlyph(Glyph glyph) {
    glyph_ = glyph;
    update();
}

void GlyphView::setColor(const QColor& color) {
    color_ = color;
    update();
}

void GlyphView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Glyphs::paint(p, glyph_, QRectF(rect()), color_);
}

}  // namespace ui
