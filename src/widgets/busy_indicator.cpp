/*
 * Paints a three-quarter arc that turns clockwise once every 1.1 seconds. The animation feeds
 * turn_ from 0 to 1 in an endless loop, and the show and hide events start and stop it.
 */
#include "widgets/busy_indicator.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {

constexpr int kTurnMs = 1100;
constexpr int kArcDegrees = 270;

}  // namespace

BusyIndicator::BusyIndicator(int size, QWidget* parent)
    : QWidget(parent), size_(size), spin_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("busy_indicator"));
    setFixedSize(size, size);
    spin_->setStartValue(0.0);
    spin_->setEndValue(1.0);
    spin_->setDuration(kTurnMs);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        turn_ = v.toDouble();
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max(2.0, size_ / 10.0);
    // The pen reaches half a stroke beyond the box, so the inset keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    p.setPen(QPen(palette().color(QPalette::Highlight), stroke, Qt::SolidLine, Qt::RoundCap));
    // drawArc() counts sixteenths of a degree anticlockwise from three o'clock. 90 is the top, and
    // turn_ 0.25 gives 0, a quarter turn clockwise.
    const int start = int(90 - turn_ * 360) * 16;
    p.drawArc(box, start, -kArcDegrees * 16);
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    spin_->start();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    spin_->stop();
}
