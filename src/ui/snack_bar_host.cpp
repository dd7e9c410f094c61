/*
 * Takes each request through one cycle: show() queues it, showNext() turns the front one into a
 * widget, and finish() ends it and starts the gap timer, whose callback calls showNext() again.
 * Action, close cross, timeout, withdraw() and clear() all end the visible bar through finish(),
 * so timer, widget and promise are settled together. current_ owns the request on screen, and a
 * null current_ means no bar is up. Separately, clearEdge() works out how high the bar must sit,
 * and an event filter on marked widgets triggers relayout() when they change.
 */
#include "ui/snack_bar_host.h"

#include <QCoreApplication>
#include <QEvent>

#include "base/timer.h"
#include "ui/navigator.h"
#include "ui/overlay.h"

namespace ui {
namespace {

// The awaiter of a closed bar resumes on the next turn of the loop, not inside the click
// or timer that closed it.
void resolveLater(base::Promise<SnackBarClosedReason> promise, SnackBarClosedReason reason) {
    // The lambda holds its own promise handle, so the Request may be destroyed before the loop
    // runs this.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [promise, reason]() mutable { promise.resolve(reason); },
        Qt::QueuedConnection);
}

constexpr char kKeepClear[] = "ui_snack_keep_clear";

// Moves the window's bar when a widget it keeps clear of appears, goes or moves (a chat
// opened in the wide pane after the bar came up).
class KeepClearWatch final : public QObject {
public:
    using QObject::QObject;

protected:
    // The cast relies on keepClear() being the one place that installs this filter, and it takes a
    // QWidget. Returning false lets the watched widget still handle the event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::Move:
            case QEvent::Resize:
                if (Navigator* window = Navigator::of(static_cast<QWidget*>(watched)))
                    window->snackBars().relayout();
                break;
            default:
                break;
        }
        return false;
    }
};

KeepClearWatch& keepClearWatch() {
    static auto* watch = new KeepClearWatch(QCoreApplication::instance());
    return *watch;
}

}  // namespace

SnackBarHost::SnackBarHost(Navigator* window) : QObject(window), window_(window) {}

// The timers go first because their callbacks capture `this`. The promises are resolved directly,
// not on a later turn of the loop.
SnackBarHost::~SnackBarHost() {
    timer_.reset();
    gap_.reset();
    if (current_) current_->closed.resolve(SnackBarClosedReason::Removed);
    for (Request& r : queue_) r.closed.resolve(SnackBarClosedReason::Removed);
}

SnackBarHost& SnackBarHost::of(const QWidget* context) {
    return Navigator::require(context).snackBars();
}

void SnackBarHost::keepClear(QWidget* widget) {
    widget->setProperty(kKeepClear, true);
    widget->installEventFilter(&keepClearWatch());
}

std::optional<int> SnackBarHost::clearEdge() const {
    QWidget* page = window_->topPage();
    if (!page) return std::nullopt;
    std::optional<int> edge;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->property(kKeepClear).toBool() || !w->isVisibleTo(window_)) continue;
        const int top = w->mapTo(window_, QPoint(0, 0)).y();
        // The highest top edge wins: with marked widgets at y 700 and y 640, the bar sits above
        // 640.
        if (!edge || top < *edge) edge = top;
    }
    for (const Overlay* overlay : window_->overlays()) {
        if (overlay->isClosing() || !overlay->isVisible()) continue;
        const std::optional<int> top = overlay->barClearTop();
        if (top && (!edge || *top < *edge)) edge = top;
    }
    return edge;
}

base::Promise<SnackBarClosedReason> SnackBarHost::show(SnackBarSpec spec) {
    queue_.push_back(Request{std::move(spec), {}});
    // Taken before showNext(), which moves the request out of the queue.
    auto closed = queue_.back().closed;
    // During the gap the request just waits; the gap timer's callback picks it up.
    if (!current_ && !(gap_ && gap_->isActive())) showNext();
    return closed;
}

void SnackBarHost::showMessage(const QString& text, std::optional<base::Millis> duration) {
    SnackBarSpec spec;
    spec.text = text;
    spec.duration = duration;
    show(std::move(spec));
}

QString SnackBarHost::currentText() const {
    return current_ ? current_->spec.text : QString();
}

void SnackBarHost::showNext() {
    if (current_ || queue_.empty()) return;
    current_ = std::make_unique<Request>(std::move(queue_.front()));
    queue_.pop_front();
    auto* bar = new SnackBar(current_->spec, window_);
    bar_ = bar;
    connect(bar, &SnackBar::actionTriggered, this, [this] {
        // Copied first, because finish() destroys the request. The action runs last, so a show()
        // made inside it finds the gap running and queues normally.
        auto action = current_ ? current_->spec.onAction : nullptr;
        finish(SnackBarClosedReason::Action);
        if (action) action();
    });
    connect(bar, &SnackBar::closeRequested, this,
            [this] { finish(SnackBarClosedReason::Dismissed); });
    bar->setBottomEdge(clearEdge());
    bar->place(0);
    bar->animateIn();
    if (current_->spec.duration) {
        // Made here, not in the constructor: the clock is the environment's at this moment.
        timer_ = std::make_unique<base::Timer>();
        timer_->start(*current_->spec.duration, [this] { finish(SnackBarClosedReason::Timeout); });
    }
}

void SnackBarHost::finish(SnackBarClosedReason reason) {
    // Makes a second close of the same bar do nothing, so its promise is resolved once.
    if (!current_) return;
    if (timer_) timer_->stop();
    // From here isShowing() is false, although the widget is still sliding out.
    std::unique_ptr<Request> done = std::move(current_);
    if (bar_) bar_->animateOut();
    // The leaving bar deletes itself; with the pointer cleared, relayout() and raiseBars() no
    // longer touch it.
    bar_.clear();
    gap_ = std::make_unique<base::Timer>();
    gap_->start(kGap, [this] { showNext(); });
    resolveLater(done->closed, reason);
}

void SnackBarHost::hideCurrent(SnackBarClosedReason reason) {
    finish(reason);
}

void SnackBarHost::withdraw(const QString& tag) {
    // Requests without a tag carry an empty one, so an empty argument would otherwise drop them
    // all.
    if (tag.isEmpty()) return;
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (it->spec.tag == tag) {
            resolveLater(it->closed, SnackBarClosedReason::Removed);
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
    if (current_ && current_->spec.tag == tag) finish(SnackBarClosedReason::Removed);
}

void SnackBarHost::clear() {
    std::deque<Request> dropped = std::move(queue_);
    queue_.clear();
    for (Request& r : dropped) resolveLater(r.closed, SnackBarClosedReason::Removed);
    finish(SnackBarClosedReason::Removed);
}

void SnackBarHost::raiseBars() {
    if (bar_) bar_->raise();
}

void SnackBarHost::relayout() {
    if (!bar_) return;
    bar_->setBottomEdge(clearEdge());
    bar_->place(1);
}

}  // namespace ui
