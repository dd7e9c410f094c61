#pragma once

#include <QAbstractButton>
#include <optional>

#include "ui/glyph.h"

namespace ui {

// A round button around one glyph: borderless (the palette's text colour, or a given one)
// with a shade on hover, or filled with a colour (the composer's send button).
class IconButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit IconButton(Glyph glyph, QWidget* parent = nullptr);
    // With a tool tip that is also the button's accessible name (none when empty).
    IconButton(Glyph glyph, const QString& label, QWidget* parent = nullptr);
    IconButton(Glyph glyph, int diameter, QWidget* parent = nullptr);

    void setGlyph(Glyph glyph);
    [[nodiscard]] Glyph glyph() const { return glyph_; }
    // Draws the glyph in this colour instead of the palette's text colour.
    void setColor(const QColor& color);
    void setFill(const QColor& fill);
    void setDiameter(int diameter);
    // The glyph's share of the diameter.
    void setIconScale(double scale);

    [[nodiscard]] QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Glyph glyph_;
    std::optional<QColor> color_;
    std::optional<QColor> fill_;
    int diameter_ = 40;
    double iconScale_ = 0.55;
    bool hovered_ = false;
};

}  // namespace ui
