/*
 * Draws a round button in three layers that depend on its state: an optional disc, a hover or
 * press highlight when no fill is set, and the icon on top. The setters store a value and ask for
 * a repaint; paintEvent reads them all together with the hover flag kept by the enter and leave
 * events.
 */
#include "features/chat/widgets/chat_icon_button.h"

#include <QPainter>

#include "ui/style.h"

ChatIconButton::ChatIconButton(ChatIcon icon, int diameter, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), diameter_(diameter) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(diameter, diameter);
    setFocusPolicy(Qt::TabFocus);
}

void ChatIconButton::setIcon(ChatIcon icon) {
    icon_ = icon;
    update();
}

void ChatIconButton::setColor(const QColor& colour) {
    colour_ = colour;
    update();
}

void ChatIconButton::setFill(const QColor& fill) {
    fill_ = fill;
    update();
}

void ChatIconButton::setIconScale(double scale) {
    iconScale_ = scale;
    update();
}

void ChatIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the smoothed edge inside the widget: a diameter of 40 gives a
    // disc 39 wide.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Without a set colour the palette is read at each paint, so the icon follows a theme change.
    QColor colour = colour_.value_or(palette().color(QPalette::WindowText));
    if (!isEnabled()) colour.setAlphaF(0.38f);
    if (fill_) {
        QColor fill = *fill_;
        if (!isEnabled()) fill.setAlphaF(0.38f);
        // The enabled check matters because hovered_ can still be true when the button is disabled
        // under the pointer.
        if (hovered_ && isEnabled()) fill = fill.lighter(112);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(box);
    } else if ((hovered_ || isDown()) && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Style::subtleFill(palette()));
        p.drawEllipse(box);
    }
    // With the defaults, 40 * 0.55 gives an icon 22 wide, starting 9 from the edge.
    const double side = diameter_ * iconScale_;
    ChatIcons::paint(p, icon_, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), colour);
}

void ChatIconButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ChatIconButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}
