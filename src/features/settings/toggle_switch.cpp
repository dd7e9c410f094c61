#include "features/settings/toggle_switch.h"

#include <QPainter>

#include "ui/style.h"

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    const bool on = isChecked();
    // An off track strong enough to read as a control on a white page.
    QColor fill = ui::Style::current().brand;
    if (!on) {
        fill = ui::Style::secondaryText(palette());
        fill.setAlphaF(ui::Style::isDark(palette()) ? 0.45 : 0.5);
    }
    if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob sits inside the track, clear of its ends.
    constexpr qreal kInset = 2;
    const qreal d = track.height() - 2 * kInset;
    const qreal x = on ? track.right() - kInset - d : track.left() + kInset;
    p.setBrush(isEnabled() ? QColor(Qt::white) : QColor(240, 240, 240));
    p.drawEllipse(QRectF(x, track.top() + kInset, d, d));
}
