/*
 * Paints an icon with a round highlight behind it while the pointer is over the button or it is
 * pressed. The setters and the hover events only store state and ask for a repaint; paintEvent()
 * derives the colours from it.
 */
#include "features/home/home_icon_button.h"

#include <QPainter>

#include "ui/style.h"

HomeIconButton::HomeIconButton(HomeIcon icon, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
    if (!tooltip.isEmpty()) {
        setToolTip(tooltip);
        setAccessibleName(tooltip);
    }
}

void HomeIconButton::setColor(const QColor& color) {
    color_ = color;
    update();
}

void HomeIconButton::setDiameter(int diameter) {
    diameter_ = diameter;
    // The fixed size was taken from the old diameter, so it has to be set again.
    setFixedSize(sizeHint());
}

void HomeIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a colour of its own the button follows the palette, read at each paint.
    const QColor fg = color_.value_or(ui::Style::onSurface(palette()));
    if (hovered_ || isDown()) {
        QColor state = fg;
        // The highlight is the icon colour made nearly transparent, a little stronger while
        // pressed (40 of 255 against 22).
        state.setAlpha(isDown() ? 40 : 22);
        p.setPen(Qt::NoPen);
        p.setBrush(state);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    // The default diameter of 40 gives an icon of 24.
    const qreal side = diameter_ * 0.6;
    HomeIcons::paint(p, icon_, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                     isEnabled() ? fg : QColor(fg.red(), fg.green(), fg.blue(), 90));
}

void HomeIconButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HomeIconButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}
