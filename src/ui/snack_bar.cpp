/*
 * Shows a short message with an optional action and close button at the bottom of its parent,
 * sliding and fading in and out. place() derives the geometry from the progress value shown_, and
 * the animation drives both place() and the opacity effect. animateIn() leaves the bar in place;
 * animateOut() is final and ends in deletion. Button clicks only emit signals, so closing is up to
 * whoever listens. Colours are set again whenever the palette, style or parent changes.
 */
#include "ui/snack_bar.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

#include "ui/button.h"
#include "ui/icon_button.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace ui {
namespace {

constexpr int kMargin = 16;
constexpr int kMinWidth = 320;
constexpr int kMaxWidth = 600;
constexpr int kRadius = 10;
constexpr int kRise = 24;

}  // namespace

SnackBar::SnackBar(const SnackBarSpec& spec, QWidget* parent)
    : QWidget(parent),
      label_(new PlainLabel(spec.text, this)),
      animation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("ui_snack_bar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 6, 8, 6);
    layout->setSpacing(4);
    label_->setWordWrap(true);
    label_->setFont(Style::font(14));
    label_->setMinimumHeight(36);
    label_->setTextInteractionFlags(Qt::NoTextInteraction);
    label_->installEventFilter(this);
    layout->addWidget(label_, 1);
    if (!spec.actionLabel.isEmpty()) {
        action_ = new Button(spec.actionLabel, Button::Kind::Text, this);
        connect(action_, &QAbstractButton::clicked, this, &SnackBar::actionTriggered);
        layout->addWidget(action_);
    }
    // A bar without a duration gets the cross whatever showCloseIcon says, so that it can be
    // closed by hand.
    if (spec.showCloseIcon || !spec.duration) {
        close_ = new IconButton(Glyph::Close, this);
        close_->setDiameter(34);
        close_->setToolTip(tr("Dismiss"));
        connect(close_, &QAbstractButton::clicked, this, &SnackBar::closeRequested);
        layout->addWidget(close_);
    }
    // Called after the buttons exist, since it colours them too.
    applyColors();
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        place(v.toDouble());
        if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect()))
            fade->setOpacity(shown_);
    });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        // Removing the effect also deletes it; a bar at rest is painted directly, and animateOut()
        // makes a new one.
        setGraphicsEffect(nullptr);
        if (leaving_) deleteLater();
    });
}

// The label's text, so without the reordering controls that spec.text may have held.
QString SnackBar::text() const {
    return label_->text();
}

QSize SnackBar::sizeHint() const {
    // As wide as the text wants on one line, within the bar's limits; it wraps beyond.
    int width = 16 + 8 + QFontMetrics(label_->font()).horizontalAdvance(label_->text()) + 8;
    // Each button adds its own width and the layout spacing of 4: a 400 pixel text with a 60 pixel
    // action asks for 432 + 64 = 496.
    if (action_) width += action_->sizeHint().width() + 4;
    if (close_) width += close_->sizeHint().width() + 4;
    return {std::clamp(width, kMinWidth, kMaxWidth), std::max(QWidget::sizeHint().height(), 48)};
}

void SnackBar::place(double shown) {
    shown_ = shown;
    QWidget* window = parentWidget();
    if (!window) return;
    // A narrow window wins over the minimum width: at 300 pixels the bar is 268 wide, and
    // heightForWidth() then allows for the extra lines.
    const int w = std::min(sizeHint().width(), window->width() - 2 * kMargin);
    const int h = std::max(heightForWidth(w), sizeHint().height());
    // In a window 600 high, a bar of 48 rests at y = 600 - 16 - 48 = 536 and starts its rise at
    // 560. With a bottom edge of 50 the sum is -14, so it rests at 16.
    const int bottom = bottomEdge_ ? std::min(*bottomEdge_, window->height()) : window->height();
    // With no room left above what it keeps clear of, it goes to the top edge instead.
    const int y = std::max(bottom - kMargin - h, kMargin) + int((1.0 - shown) * kRise);
    setGeometry((window->width() - w) / 2, y, w, h);
    update();
}

void SnackBar::animateIn() {
    const int duration = Style::current().transitionMs;
    show();
    raise();
    // Checked after show(): a bar whose parent is hidden is still not visible, and is put in place
    // without animation.
    if (duration <= 0 || !isVisible()) {
        place(1);
        return;
    }
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(duration);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    animation_->start();
}

void SnackBar::animateOut() {
    // Set before the animation starts, because the finished handler deletes the bar only when it
    // is leaving.
    leaving_ = true;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int duration = Style::current().transitionMs;
    if (duration <= 0 || !isVisible()) {
        hide();
        deleteLater();
        return;
    }
    animation_->stop();
    // An entry cut short by stop() has not emitted finished, so its effect is still there and is
    // reused. The fade then starts from shown_, not from full opacity.
    if (!graphicsEffect()) setGraphicsEffect(new QGraphicsOpacityEffect(this));
    animation_->setStartValue(shown_);
    animation_->setEndValue(0.0);
    animation_->setDuration(duration);
    animation_->setEasingCurve(QEasingCurve::InCubic);
    animation_->start();
}

// Text and ground both come from the bar's own palette: under the program's style sheet a
// widget's palette is the application's, not its parent's, and the parent may hear of a new
// theme only after the bar has.
void SnackBar::applyColors() {
    QPalette pal = palette();
    const QColor fg = Style::onInverseSurface(palette());
    pal.setColor(QPalette::WindowText, fg);
    pal.setColor(QPalette::Text, fg);
    // This sends the label a PaletteChange, while eventFilter() reacts only to StyleChange, so the
    // two do not call each other in a loop.
    label_->setPalette(pal);
    if (close_) close_->setColor(fg);
    if (action_) action_->setAccent(Style::inverseBrand(palette()));
}

void SnackBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange)
        applyColors();
    QWidget::changeEvent(event);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
    // A new style sheet polishes the label again, which puts back the palette it had then.
    if (watched == label_ && event->type() == QEvent::StyleChange) applyColors();
    return QWidget::eventFilter(watched, event);
}

void SnackBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor bg = Style::inverseSurface(palette());
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

}  // namespace ui
