/*
 * Paints a fixed-size button with a drop shadow: a filled square with rounded corners and a white
 * icon, redrawn when setIcon() changes the icon.
 */
#include "features/home/home_fab.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

#include "ui/glyphs.h"
#include "ui/style.h"

HomeFab::HomeFab(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kSize, kSize);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(14);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 70));
    // The widget takes ownership of the effect.
    setGraphicsEffect(shadow);
}

void HomeFab::setIcon(ui::Glyph icon) {
    icon_ = icon;
    update();
}

void HomeFab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor fill = ui::Style::current().brand;
    // Pressing is shown by a slightly darker fill.
    if (isDown()) fill = fill.darker(110);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 16, 16);
    // The 26 pixel icon is centred: (56 - 26) / 2 leaves 15 on each side.
    ui::Glyphs::paint(p, icon_, QRectF((width() - 26) / 2.0, (height() - 26) / 2.0, 26, 26),
                      Qt::white);
}
