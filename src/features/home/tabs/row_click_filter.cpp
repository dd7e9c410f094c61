/*
 * Turns raw mouse events on an item view's viewport into row clicks. A press stores the index
 * under it and the next release is compared with that, while a right press on a row acts at once.
 */
#include "features/home/tabs/row_click_filter.h"

#include <QAbstractItemView>
#include <QMouseEvent>

RowClickFilter::RowClickFilter(QAbstractItemView* view, OnClick onClick, OnClick onContext)
    : QObject(view),
      view_(view),
      viewport_(view->viewport()),
      onClick_(std::move(onClick)),
      onContext_(std::move(onContext)) {
    viewport_->installEventFilter(this);
}

bool RowClickFilter::eventFilter(QObject* watched, QEvent* event) {
    // Compared without asking the view: its viewport still sends events while the view is
    // being destroyed.
    if (watched != viewport_) return false;
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    const QModelIndex index = view_->indexAt(at);
    if (event->type() == QEvent::MouseButtonPress) {
        // A persistent index follows its row when the model inserts or moves rows, and turns
        // invalid if the row is removed, so the release then matches nothing.
        pressed_ = index;
        if (mouse->button() == Qt::RightButton && index.isValid() && onContext_) {
            const QRect rect = view_->visualRect(index);
            onContext_(index.row(), at - rect.topLeft(), rect);
            return true;
        }
        return false;
    }
    const bool same = index.isValid() && index == pressed_;
    // Forgotten before the callback runs, so each press can yield one click at most.
    pressed_ = QPersistentModelIndex();
    if (mouse->button() == Qt::LeftButton && same && onClick_) {
        const QRect rect = view_->visualRect(index);
        // The position is relative to the row: a click at (30, 150) in a row starting at (0, 120)
        // arrives as (30, 30).
        onClick_(index.row(), at - rect.topLeft(), rect);
        return true;
    }
    return false;
}
