/*
 * Draws a round button with one glyph in its middle. The setters store the look and ask for a
 * repaint or a new size; paintEvent works from those values, the enabled and pressed states, and
 * the hover flag kept by the enter and leave events. The disc is painted first, so that the glyph
 * lies on top.
 */
#include "ui/icon_button.h"

#include <QPainter>

#include "ui/glyphs.h"
#include "ui/style.h"

namespace ui {
namespace {

constexpr float kDisabledOpacity = 0.38f;

}  // namespace

IconButton::IconButton(Glyph glyph, QWidget* parent) : QAbstractButton(parent), glyph_(glyph) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    // Uses the default diameter of 40, as member initialisers run before this body; the diameter
    // constructor then resizes the button.
    setFixedSize(sizeHint());
}

IconButton::IconButton(Glyph glyph, const QString& label, QWidget* parent)
    : IconButton(glyph, parent) {
    if (!label.isEmpty()) {
        setToolTip(label);
        setAccessibleName(label);
    }
}

IconButton::IconButton(Glyph glyph, int diameter, QWidget* parent) : IconButton(glyph, parent) {
    setDiameter(diameter);
}

void IconButton::setGlyph(Glyph glyph) {
    glyph_ = glyph;
    update();
}

void IconButton::setColor(const QColor& color) {
    color_ = color;
    update();
}

void IconButton::setFill(const QColor& fill) {
    fill_ = fill;
    update();
}

void IconButton::setDiameter(int diameter) {
    diameter_ = diameter;
    setFixedSize(sizeHint());
}

void IconButton::setIconScale(double scale) {
    iconScale_ = scale;
    update();
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fg = color_.value_or(Style::onSurface(palette()));
    if (fill_) {
        QColor fill = *fill_;
        if (!isEnabled()) fill.setAlphaF(kDisabledOpacity);
        if (hovered_ && isEnabled()) fill = fill.lighter(112);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(box);
    } else if ((hovered_ || isDown()) && isEnabled()) {
        QColor state = fg;
        // Over a borderless button the shade is the glyph colour at about 16 percent when pressed
        // and 9 percent on hover.
        state.setAlpha(isDown() ? 40 : 22);
        p.setPen(Qt::NoPen);
        p.setBrush(state);
        p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (!isEnabled()) fg.setAlphaF(kDisabledOpacity);
    // With the defaults, 40 * 0.55 gives a glyph 22 wide, placed from 9 to 31.
    const double side = diameter_ * iconScale_;
    Glyphs::paint(p, glyph_,
                  QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), fg);
}

void IconButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace ui
