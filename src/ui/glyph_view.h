#pragma once

#include <QColor>
#include <QWidget>

#include "ui/glyph.h"

namespace ui {

// One glyph in a fixed square; clicks pass through it.
class GlyphView final : public QWidget {
    Q_OBJECT
public:
    GlyphView(Glyph glyph, int size, const QColor& color, QWidget* parent = nullptr);

    void setGlyph(Glyph glyph);
    void setColor(const QColor& color);
    [[nodiscard]] Glyph glyph() const { return glyph_; }
    [[nodiscard]] QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph glyph_;
    int size_;
    QColor color_;
};

}  // namespace ui
