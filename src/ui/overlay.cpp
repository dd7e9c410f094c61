/*
 * Dims the page with a scrim, moves a subclass's panel in and out, and hands the closing result to
 * an awaiting coroutine. One progress value, shown_, drives the picture: the animation feeds
 * setShown(), which places the panel through layoutPanel() and repaints. open() registers with the
 * navigator and runs it towards 1. close() queues the result, lets go of the navigator and runs it
 * back to 0, after which the widget deletes itself.
 */
#include "ui/overlay.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "ui/navigator.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"

namespace ui {
namespace {

constexpr int kShadowSteps = 6;

// The promise comes by value, so the coroutine holds its own copy and can outlive the overlay.
QCoro::Task<QVariant> awaitResult(base::Promise<QVariant> promise) {
    co_return co_await promise;
}

// The awaiter resumes on the next turn of the loop, never inside the click that closed.
void resolveLater(base::Promise<QVariant> promise, QVariant value) {
    // The application is the context, not the overlay: the destructor calls this too, and the
    // queued call has to survive it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [promise, value]() mutable { promise.resolve(value); },
        Qt::QueuedConnection);
}

}  // namespace

Overlay::Overlay(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    hide();
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setShown(value.toDouble()); });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        if (closing_) deleteLater();
    });
}

Overlay::~Overlay() {
    if (navigator_) navigator_->forgetOverlay(this);
    // Gone without closing (its navigator went): the awaiter hears of a dismissal. A closed
    // overlay's result is already on its way.
    if (!closing_) resolveLater(promise_, QVariant());
}

void Overlay::open(Navigator& navigator) {
    navigator_ = &navigator;
    navigator.addOverlay(this);
    setFocus(Qt::OtherFocusReason);
    setShown(0);
    animateTo(1);
}

// closing_ is set before any signal goes out, so a slot of closed() that calls close() again
// returns at once.
void Overlay::close(const QVariant& result) {
    if (closing_) return;
    closing_ = true;
    if (navigator_) navigator_->forgetOverlay(this);
    if (navigator_) navigator_->snackBars().relayout();
    resolveLater(promise_, result);
    emit closed(result);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (navigator_) navigator_->setFocus(Qt::OtherFocusReason);
    // Off the navigator's books now: the widget only finishes leaving.
    navigator_.clear();
    // With navigator_ cleared, the relayouts on the way out leave the snack bars alone and the
    // destructor does not deregister a second time.
    animateTo(0);
}

QCoro::Task<QVariant> Overlay::result() {
    return awaitResult(promise_);
}

Overlay* Overlay::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* overlay = qobject_cast<Overlay*>(const_cast<QWidget*>(w))) return overlay;
    }
    return nullptr;
}

void Overlay::finishAnimation() {
    if (animation_->state() != QAbstractAnimation::Running) return;
    const double end = animation_->endValue().toDouble();
    animation_->stop();
    setShown(end);
    // stop() partway does not emit finished, so the deletion that ends a close has to be asked for
    // here.
    if (closing_) deleteLater();
}

void Overlay::animateTo(double target) {
    animation_->stop();
    const int duration = Style::current().transitionMs;
    // Without a transition, or while hidden, it jumps to the target; no finished follows, so a
    // closing overlay is deleted here.
    if (duration <= 0 || !isVisible()) {
        setShown(target);
        if (closing_) deleteLater();
        return;
    }
    animation_->setStartValue(shown_);
    animation_->setEndValue(target);
    // The time scales with the distance left: with a 200 ms transition, closing from 0.5 takes 101
    // ms. The added 1 keeps it above zero.
    animation_->setDuration(int(duration * std::abs(target - shown_)) + 1);
    animation_->setEasingCurve(target > shown_ ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    animation_->start();
}

void Overlay::setShown(double shown) {
    shown_ = shown;
    relayout();
}

void Overlay::relayout() {
    layoutPanel(shown_);
    update();
    // A bar kept clear of the panel follows it as it rises.
    if (navigator_ && barClearTop()) navigator_->snackBars().relayout();
}

void Overlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor scrim = Style::scrim(palette());
    scrim.setAlphaF(scrim.alphaF() * std::clamp(shown_, 0.0, 1.0));
    p.fillRect(rect(), scrim);
    if (!panelCastsShadow()) return;
    // A soft shadow under the panel: a few widening, fading outlines.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF panel = panelRect();
    // Spreads shrink from 12 to 2 pixels, so the layers pile up and darken towards the panel.
    // Fully shown, each has an alpha of 7 out of 255.
    for (int i = kShadowSteps; i >= 1; --i) {
        const qreal spread = i * 2.0;
        p.setBrush(QColor(0, 0, 0, int(std::clamp(shown_, 0.0, 1.0) * 7)));
        p.drawRoundedRect(panel.adjusted(-spread, -spread + 2, spread, spread + 2),
                          panelRadius() + spread, panelRadius() + spread);
    }
}

void Overlay::mousePressEvent(QMouseEvent* event) {
    // Accepted inside the panel as well, so the press does not travel on to the parent widget.
    event->accept();
    if (!panelRect().contains(event->position().toPoint()) && dismissible_) close();
}

void Overlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (dismissible_) close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Overlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

}  // namespace ui
