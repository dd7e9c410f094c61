/*
 * Builds the root window, with the navigator inside the lock gate, and repaints it when the theme
 * controller reports a change. For a change on a visible window, applyTheme covers it with a
 * picture of the old look, switches the theme underneath and lets the animation fade the cover
 * out. The cover lies outside the layout, so its size is kept in step by hand.
 */
#include "app/zelqo_app.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/views/app_lock_gate.h"
#include "routes/app_router.h"
#include "theme/app_theme.h"
#include "theme/theme_controller.h"
#include "ui/navigator.h"
#include "widgets/app_logo.h"

namespace {

// One gate with the navigator as its child, so that it covers every page, dialog and sheet.
QWidget* wrapInAppLockGate(ui::Navigator* navigator) {
    return new AppLockGate(navigator, new AppLogo(AppLockGate::kLogoSize));
}

}  // namespace

ZelqoApp::ZelqoApp(QWidget* parent)
    : QWidget(parent),
      themes_(ThemeController::instance()),
      navigator_(new ui::Navigator),
      fadeCover_(nullptr),
      fade_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("zelqo_app"));
    setWindowTitle(QStringLiteral("Zelqo"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Zelqo"));
    // Default-constructed QLocale objects now format numbers and dates the US English way,
    // whatever the system's locale is.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    gate_ = wrapInAppLockGate(navigator_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(gate_ ? gate_ : new QWidget(this));

    fadeCover_ = new QLabel(this);
    // Clicks reach the pages underneath while the cover is still fading.
    fadeCover_->setAttribute(Qt::WA_TransparentForMouseEvents);
    fadeCover_->hide();
    fade_->setDuration(kThemeAnimationMs);
    fade_->setEasingCurve(QEasingCurve::Linear);
    fade_->setStartValue(1.0);
    fade_->setEndValue(0.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // The cast gives null until the first animated change has installed an effect.
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(fadeCover_->graphicsEffect()))
            effect->setOpacity(value.toDouble());
    });
    connect(fade_, &QVariantAnimation::finished, this, [this] { fadeCover_->hide(); });

    // Applied without a fade and before the router receives the navigator below, so the theme is
    // already in place by then.
    applyTheme(false);
    connect(&themes_, &ThemeController::appearanceChanged, this, [this] { applyTheme(true); });

    appRouter().install(*navigator_);
}

ZelqoApp::~ZelqoApp() = default;

void ZelqoApp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fadeCover_->setGeometry(rect());
}

void ZelqoApp::applyTheme(bool animate) {
    const bool dark = themes_.showsDark();
    // The old look, laid over the new one and faded out.
    if (animate && isVisible()) {
        // A change can arrive during a fade; the half-faded cover is hidden first so that it does
        // not end up in the new picture.
        fade_->stop();
        fadeCover_->hide();
        fadeCover_->setPixmap(grab());
        fadeCover_->setGeometry(rect());
        auto* effect = new QGraphicsOpacityEffect(fadeCover_);
        effect->setOpacity(1.0);
        // The widget takes ownership of the effect and deletes the one from the previous change.
        fadeCover_->setGraphicsEffect(effect);
        fadeCover_->show();
        fadeCover_->raise();
    }
    dark_ = dark;
    AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
    // A hidden window gets no cover, so there the theme changes at once and no fade runs.
    if (animate && fadeCover_->isVisible()) fade_->start();
}
