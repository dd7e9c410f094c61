/*
 * Draws a one-pixel line from `indent_` to the right edge, asking the palette for its colour at
 * each paint instead of storing one.
 */
#include "ui/divider.h"

#include <QPainter>

#include "ui/style.h"

namespace ui {

Divider::Divider(int indent, QWidget* parent) : QWidget(parent), indent_(indent) {
    setObjectName(QStringLiteral("divider"));
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect().adjusted(indent_, 0, 0, 0), Style::divider(palette()));
}

}  // namespace ui
