/*
 * Draws a whole row by hand as a button: the title lives in the button's own text, the other parts
 * in fields that paintEvent reads. Setters store a value and ask for a repaint, and the enter and
 * leave events do the same for the hover fill. Clicks and the pressed state come from
 * QAbstractButton.
 */
#include "features/home/list_entry_button.h"

#include <QPainter>

#include "features/home/tabs/row_painting.h"
#include "ui/glyphs.h"
#include "ui/style.h"

ListEntryButton::ListEntryButton(ui::Glyph icon, const QString& title, const QString& subtitle,
                                 QWidget* parent)
    : QAbstractButton(parent), icon_(icon), subtitle_(subtitle) {
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ListEntryButton::setDestructive(bool destructive) {
    destructive_ = destructive;
    update();
}

void ListEntryButton::setSubtitle(const QString& subtitle) {
    subtitle_ = subtitle;
    // A subtitle coming or going changes the height hint between 52 and 64, so the layout has to
    // ask again; a repaint alone would keep the old height.
    updateGeometry();
    update();
}

void ListEntryButton::setChevron(bool shown) {
    chevron_ = shown;
    update();
}

void ListEntryButton::setIconColor(const QColor& color) {
    iconColor_ = color;
    update();
}

QSize ListEntryButton::sizeHint() const {
    return {320, subtitle_.isEmpty() ? 52 : 64};
}

void ListEntryButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ListEntryButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ListEntryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (hovered_ || isDown()) p.fillRect(rect(), ui::Style::subtleFill(palette()));
    const QColor danger = ui::Style::current().danger;
    const QColor titleColor = destructive_ ? danger : ui::Style::onSurface(palette());
    // Destructive wins over a colour given to setIconColor, which in turn wins over the grey
    // default.
    const QColor iconColor =
        destructive_ ? danger : iconColor_.value_or(ui::Style::secondaryText(palette()));
    ui::Glyphs::paint(p, icon_, QRectF(20, (height() - 24) / 2.0, 24, 24), iconColor);
    const int left = 68;
    // Room for the title up to the chevron or the margin: in a row 320 wide, 208 with a chevron
    // and 236 without.
    const int width = this->width() - left - (chevron_ ? 44 : 16);
    if (chevron_) {
        ui::Glyphs::paint(p, ui::Glyph::Chevron,
                          QRectF(this->width() - 36, (height() - 20) / 2.0, 20, 20),
                          ui::Style::secondaryText(palette()));
    }
    if (subtitle_.isEmpty()) {
        row_painting::elided(p, QRect(left, 0, width, height()), text(), ui::Style::font(15),
                             titleColor);
        return;
    }
    row_painting::elided(p, QRect(left, 10, width, 22), text(), ui::Style::font(15), titleColor);
    row_painting::elided(p, QRect(left, 32, width, 20), subtitle_, ui::Style::font(13),
                         ui::Style::secondaryText(palette()));
}
