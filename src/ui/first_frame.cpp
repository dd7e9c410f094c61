/*
 * Waits as an event filter for the widget's first paint, then queues the callback and deletes
 * itself.
 */
#include "ui/first_frame.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>

namespace ui {

void FirstFrame::after(QWidget* widget, std::function<void()> callback) {
    if (!widget || !callback) return;
    // The widget is the QObject parent, so it deletes this object with itself, and a call still
    // queued is then dropped.
    new FirstFrame(widget, std::move(callback));
}

FirstFrame::FirstFrame(QWidget* widget, std::function<void()> callback)
    : QObject(widget), widget_(widget), callback_(std::move(callback)) {
    widget->installEventFilter(this);
}

bool FirstFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_ && event->type() == QEvent::Paint && callback_) {
        // Without this, a second paint before the queued call runs would queue it again.
        widget_->removeEventFilter(this);
        // After the paint has finished and reached the screen, not inside it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The callback moves to a local because it may delete the widget, and this object
                // with it, while it is still running.
                auto callback = std::move(callback_);
                callback_ = nullptr;
                deleteLater();
                callback();
            },
            Qt::QueuedConnection);
    }
    return false;
}

}  // namespace ui
