/*
 * Fills the widget with one rounded rectangle, asking the fill callback, which must not be empty,
 * for the colour at each paint so that it follows the palette.
 */
#include "features/chat/widgets/rounded_box.h"

#include <QPainter>

#include "theme/chat_palette.h"

RoundedBox::RoundedBox(double radius, std::function<QColor(const ChatPalette&)> fill,
                       QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(std::move(fill)) {}

void RoundedBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_(ChatPalette::of(palette())));
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
}
