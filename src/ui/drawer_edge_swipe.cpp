/*
 * Turns a rightward drag that begins on a narrow strip at the page's left edge into an opened
 * Drawer. The press stores its start in pressX_, the moves are measured against it, and
 * openDrawer() builds the content only once the distance is passed. An event filter on the page
 * keeps the strip at full height and on top.
 */
#include "ui/drawer_edge_swipe.h"

#include <QEvent>
#include <QMouseEvent>

#include "ui/drawer.h"
#include "ui/navigator.h"

namespace ui {
namespace {

constexpr int kStripWidth = 14;
constexpr int kOpenDistance = 24;

}  // namespace

DrawerEdgeSwipe::DrawerEdgeSwipe(QWidget* page, std::function<QWidget*()> makeContent)
    : QWidget(page), makeContent_(std::move(makeContent)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::SizeHorCursor);
    page->installEventFilter(this);
    setGeometry(0, 0, kStripWidth, page->height());
    raise();
}

void DrawerEdgeSwipe::setEnabledForLayout(bool enabled) {
    setVisible(enabled);
    if (enabled) raise();
}

bool DrawerEdgeSwipe::eventFilter(QObject* watched, QEvent* event) {
    // A child added later would stack above the strip and take its presses, so the strip is raised
    // again.
    if (watched == parentWidget() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        setGeometry(0, 0, kStripWidth, parentWidget()->height());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void DrawerEdgeSwipe::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressX_ = event->globalPosition().x();
    event->accept();
}

void DrawerEdgeSwipe::mouseMoveEvent(QMouseEvent* event) {
    if (pressX_ && event->globalPosition().x() - *pressX_ > kOpenDistance) {
        // Cleared first, so that one drag opens at most one drawer.
        pressX_.reset();
        openDrawer();
    }
    event->accept();
}

void DrawerEdgeSwipe::mouseReleaseEvent(QMouseEvent* event) {
    pressX_.reset();
    event->accept();
}

void DrawerEdgeSwipe::openDrawer() {
    Navigator* navigator = Navigator::of(this);
    // The navigator is checked before the content is built, so no widget is made without a drawer
    // to hold it.
    if (!navigator || !makeContent_) return;
    QWidget* content = makeContent_();
    if (!content) return;
    auto* drawer = new Drawer(content);
    drawer->open(*navigator);
}

}  // namespace ui
