/*
 * Draws a dot whose opacity_ is driven by a looping animation: each new value is stored and a
 * repaint requested, and paintEvent() draws with it. Showing the widget starts the loop and hiding
 * it stops it, so a hidden dot causes no repaints.
 */
#include "features/chat/voice_note/pulse_dot.h"

#include <QPainter>
#include <QVariantAnimation>

#include "theme/chat_palette.h"

PulseDot::PulseDot(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSize, kSize);
}

bool PulseDot::isPulsing() const {
    return animation_ && animation_->state() == QAbstractAnimation::Running;
}

void PulseDot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!animation_) {
        animation_ = new QVariantAnimation(this);
        // One loop holds both ways: 1400 ms, with the peak at 700 ms. It starts and ends at 0.35,
        // so the repeat shows no jump.
        animation_->setDuration(2 * kHalfPeriodMs);
        animation_->setKeyValueAt(0.0, 0.35);
        animation_->setKeyValueAt(0.5, 1.0);
        animation_->setKeyValueAt(1.0, 0.35);
        animation_->setEasingCurve(QEasingCurve::InOutSine);
        animation_->setLoopCount(-1);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            opacity_ = value.toDouble();
            update();
        });
    }
    animation_->start();
}

void PulseDot::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The animation is still null if the dot was never shown.
    if (animation_) animation_->stop();
}

void PulseDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    p.setPen(Qt::NoPen);
    p.setBrush(ChatPalette::of(palette()).danger);
    p.drawEllipse(QRectF(rect()));
}
