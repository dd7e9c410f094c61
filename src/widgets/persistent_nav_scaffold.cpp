/*
 * Places a page's app bar, body and floating navigation bar by hand, since the last overlaps the
 * body. Taps come back from the bar as callbacks and become route changes on the navigator.
 */
#include "widgets/persistent_nav_scaffold.h"

#include "core/navigation/route_paths.h"
#include "ui/app_bar.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"
#include "widgets/liquid_glass_nav.h"

PersistentNavScaffold::PersistentNavScaffold(QWidget* appBar, QWidget* body, int currentIndex,
                                             QWidget* parent)
    : QWidget(parent), appBar_(appBar), body_(body) {
    setObjectName(QStringLiteral("persistent_nav_scaffold"));
    if (appBar_) appBar_->setParent(this);
    if (body_) body_->setParent(this);
    bar_ = new LiquidGlassBottomNav(
        LiquidGlassBottomNav::homeTabs(), currentIndex, [this](int index) { onTabTap(index); },
        [this] { onProfileTap(); }, this);
    // The body already has this scaffold as its parent here, which the bar needs to map positions
    // between the two.
    bar_->setBackdrop(body_);
    bar_->raise();
    ui::SnackBarHost::keepClear(bar_);
}

QString PersistentNavScaffold::homeLocationForTab(int index) {
    // Index 0 and anything out of range, -1 included, give the plain home location.
    if (index >= 1 && index <= 3) return route_paths::homeTab(index);
    return route_paths::kHome;
}

void PersistentNavScaffold::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    int top = 0;
    if (appBar_) {
        // Other widgets get the larger of hint and minimum; an invalid hint of -1 thus falls back
        // to the minimum.
        const int h = qobject_cast<ui::AppBar*>(appBar_)
                          ? ui::AppBar::kHeight
                          : std::max(appBar_->sizeHint().height(), appBar_->minimumHeight());
        appBar_->setGeometry(0, 0, width(), h);
        top = h;
    }
    // The body runs under the floating bar, which shows it blurred.
    if (body_) body_->setGeometry(0, top, width(), height() - top);
    bar_->setGeometry(LiquidGlassBottomNav::placement(size()));
    bar_->raise();
}

void PersistentNavScaffold::onTabTap(int index) {
    ui::Navigator::require(this).go(homeLocationForTab(index));
}

void PersistentNavScaffold::onProfileTap() {
    ui::Navigator::require(this).push(route_paths::kSettings);
}
