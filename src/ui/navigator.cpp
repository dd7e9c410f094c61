/*
 * Keeps a stack of pages and a list of overlays as child widgets, and moves between pages with one
 * shared animation. A location goes through the resolver to a Route, build() turns that into a
 * hidden child, and an Entry on stack_ ties the page to the promise its opener awaits. The stack
 * verbs then show the new top through showTop() or animate(), and removed pages have their
 * promises resolved on a later turn. Since there is one animation and one pending end step, a verb
 * calls finishTransition() before it starts another move.
 */
#include "ui/navigator.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QVariantAnimation>

#include "base/environment.h"
#include "base/errors.h"
#include "base/log.h"
#include "ui/navigator_key.h"
#include "ui/overlay.h"
#include "ui/page.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"

namespace ui {
namespace {

// The slide is this share of the width but at least kMinSlide: 1280 wide gives 76 pixels, while
// 400 wide would give 24 and so uses 32.
constexpr double kSlideShare = 0.06;  // of the width, for a pushed page
constexpr int kMinSlide = 32;

// Results reach their awaiters on the next turn of the event loop, never inside the
// navigation call that produced them.
void resolveLater(base::Promise<QVariant> promise, QVariant value) {
    // The application object is the context, not the navigator, so that values queued by the
    // navigator's destructor are still delivered after it is gone.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [promise, value]() mutable { promise.resolve(value); },
        Qt::QueuedConnection);
}

}  // namespace

Navigator::Navigator(QWidget* parent)
    : QWidget(parent),
      snackBars_(new SnackBarHost(this)),
      transition_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("ui_navigator"));
    // The animated value is plain progress from 0 to 1, which animate() maps to an offset and an
    // opacity; the duration is set anew for each transition.
    transition_->setStartValue(0.0);
    transition_->setEndValue(1.0);
    transition_->setEasingCurve(QEasingCurve::OutCubic);
}

Navigator::~Navigator() {
    // Pages and overlays go with their widgets; their awaiters are told nothing came back.
    transition_->stop();
    // The pending end step is dropped, not run: it would hide pages and schedule deletions for
    // widgets that are deleted directly below.
    transitionEnd_ = nullptr;
    // Overlays go first, while the list they remove themselves from still exists.
    const std::vector<OverlayEntry> overlays = std::exchange(overlays_, {});
    // The loop walks a list taken out of the member, so an overlay that calls forgetOverlay()
    // while dying edits the emptied member instead. An overlay already gone leaves a null pointer,
    // which delete ignores.
    for (const OverlayEntry& entry : overlays) delete entry.overlay.data();
    // Then the pages from the top down, as pops would: a page's teardown may still write, and
    // what that delivers must not reach a page above it that is half deleted with the window.
    std::vector<Entry> pages = std::exchange(stack_, {});
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) delete it->page.data();
    for (Entry& entry : pages) resolveLater(entry.popped, QVariant());
}

// The search starts at the widget itself, so a navigator finds itself, and with nested navigators
// the innermost one wins.
Navigator* Navigator::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) return nav;
    }
    return nullptr;
}

Navigator& Navigator::require(const QWidget* context) {
    if (Navigator* nav = of(context)) return *nav;
    // Checked first because the root key is looked up in the current environment. A null context
    // also ends up here, as of() finds nothing for it.
    if (base::Environment::hasCurrent()) {
        if (Navigator* nav = NavigatorKey::root().navigator()) return *nav;
    }
    throw base::StateError(QStringLiteral("No navigator to show this on"));
}

// The key holds a guarded pointer, so it turns null by itself when this navigator is destroyed.
// Attaching a key again points it at the latest navigator.
void Navigator::attachKey(NavigatorKey& key) {
    key.navigator_ = this;
}

void Navigator::setResolver(Resolver resolver) {
    resolver_ = std::move(resolver);
}

// A navigator without a resolver treats each location as unknown. Callers must leave the stack as
// it is when nothing comes back.
std::optional<Route> Navigator::resolve(const QString& location, const QVariant& extra) const {
    std::optional<Route> route = resolver_ ? resolver_(location, extra) : std::nullopt;
    if (!route) base::log(QStringLiteral("[ui] no route for ") + location);
    return route;
}

void Navigator::go(const QString& location, const QVariant& extra) {
    if (auto route = resolve(location, extra)) go(std::move(*route));
}

// An unknown location leaves the stack untouched and gives a promise that is already resolved with
// an empty value, so that an awaiter never hangs on a page that was not opened.
base::Promise<QVariant> Navigator::push(const QString& location, const QVariant& extra) {
    if (auto route = resolve(location, extra)) return push(std::move(*route));
    base::Promise<QVariant> none;
    none.resolve(QVariant());
    return none;
}

base::Promise<QVariant> Navigator::replace(const QString& location, const QVariant& extra) {
    if (auto route = resolve(location, extra)) return replace(std::move(*route));
    base::Promise<QVariant> none;
    none.resolve(QVariant());
    return none;
}

QWidget* Navigator::build(const Route& route) {
    QWidget* page = route.build ? route.build(route.args) : nullptr;
    if (!page) {
        base::log(QStringLiteral("[ui] route built no page: ") + route.args.location);
        return nullptr;
    }
    // Arguments are set before the page is adopted and shown; a widget that is not a Page gets
    // none and must take them in its build function.
    if (auto* routed = qobject_cast<Page*>(page)) routed->setArguments(route.args);
    adopt(page);
    return page;
}

// Makes the navigator the owner and gives the page its full size while still hidden, so that it
// does not appear before its verb shows it.
void Navigator::adopt(QWidget* page) {
    page->setParent(this);
    page->setGeometry(rect());
    page->hide();
}

// Rebuilds the stack to hold one page. A kept page retains its whole entry, so the promise from
// its original push stays open and its first options still apply; only its arguments change.
void Navigator::go(Route route) {
    finishTransition();
    // A new stack: nothing that was open over any page stays, a kept page included.
    const std::vector<OverlayEntry> open = overlays_;
    for (const OverlayEntry& entry : open) {
        if (entry.overlay) entry.overlay->close(QVariant());
    }
    QWidget* previous = topPage();
    std::optional<Entry> kept;
    if (!route.args.pattern.isEmpty()) {
        // The search runs from the bottom: with /list, /item, /list on the stack, going to /list
        // keeps the lowest page and discards the two above it. An empty pattern never matches, so
        // such a route always builds a new page.
        for (Entry& entry : stack_) {
            if (entry.page && entry.pattern == route.args.pattern) {
                kept = entry;
                break;
            }
        }
    }
    // The stack is emptied before pages are discarded, so that topPage() no longer reports one of
    // them meanwhile.
    std::vector<Entry> old = std::move(stack_);
    stack_.clear();
    for (Entry& entry : old) {
        if (kept && entry.page == kept->page) continue;
        discard(entry, QVariant());
    }
    if (kept) {
        stack_.push_back(*kept);
        if (auto* routed = qobject_cast<Page*>(kept->page.data())) routed->setArguments(route.args);
    } else if (QWidget* page = build(route)) {
        stack_.push_back(Entry{page, route.args.pattern, route.options, {}});
    }
    // If the kept page was already on top, nothing is animated. Otherwise the previous page is
    // only scheduled for deletion at this point, so its pointer can still be handed on.
    showTop(previous == topPage() ? nullptr : previous, true);
}

base::Promise<QVariant> Navigator::push(Route route) {
    finishTransition();
    // Built before the stack is touched, so that a route without a page leaves everything as it
    // was.
    QWidget* page = build(route);
    if (!page) {
        base::Promise<QVariant> none;
        none.resolve(QVariant());
        return none;
    }
    // Read before the new entry goes in, since topPage() would then return the new page itself.
    QWidget* previous = topPage();
    stack_.push_back(Entry{page, route.args.pattern, route.options, {}});
    showTop(previous, true);
    return stack_.back().popped;
}

// Works like push() on an empty stack. The new page is built first, so a failed build keeps the
// old top page and its open promise.
base::Promise<QVariant> Navigator::replace(Route route) {
    finishTransition();
    QWidget* page = build(route);
    if (!page) {
        base::Promise<QVariant> none;
        none.resolve(QVariant());
        return none;
    }
    QWidget* replaced = nullptr;
    if (!stack_.empty()) {
        Entry top = stack_.back();
        stack_.pop_back();
        closeOverlaysOf(top.page);
        resolveLater(top.popped, QVariant());
        replaced = top.page;
    }
    stack_.push_back(Entry{page, route.args.pattern, route.options, {}});
    page->setGeometry(rect());
    // Shown here rather than through showTop(), which treats the outgoing page as one that stays
    // alive; the replaced page has to be deleted at the end.
    page->show();
    page->raise();
    // The replaced page stays under the new one until the transition ends, then goes.
    animate(page, replaced, true, route.options.transition, true);
    syncOverlays();
    emit stackChanged();
    return stack_.back().popped;
}

// Wraps a finished widget in a route whose build function merely returns it. The pattern stays
// empty, so go() never keeps such a page.
base::Promise<QVariant> Navigator::pushPage(QWidget* page, PageOptions options) {
    Route route;
    route.options = options;
    route.build = [page](const RouteArgs&) { return page; };
    return push(std::move(route));
}

// One call closes one thing. An open overlay takes the result and the page under it stays; only
// the next call reaches the page.
bool Navigator::pop(const QVariant& result) {
    if (Overlay* overlay = topOverlay()) {
        overlay->close(result);
        return true;
    }
    if (stack_.size() < 2) return false;
    finishTransition();
    Entry top = stack_.back();
    stack_.pop_back();
    closeOverlaysOf(top.page);
    resolveLater(top.popped, result);
    QWidget* below = topPage();
    // The widget may already have been deleted elsewhere; the entry is then dropped and its
    // promise resolved without an animation.
    if (top.page) {
        // Overlays of the page below are brought back before animate() raises the leaving page, so
        // that page slides away above them.
        syncOverlays();
        below->setGeometry(rect());
        below->show();
        // The popped page's own transition is used, so that it leaves the way it came.
        animate(below, top.page, false, top.options.transition, true);
    }
    emit stackChanged();
    return true;
}

// With pages A, B, C and D, D slides away to show A, while B and C are discarded unseen. Each
// removed page's awaiter gets an empty value.
void Navigator::popUntilFirst() {
    finishTransition();
    if (stack_.empty()) return;
    for (auto& entry : overlays_) {
        if (entry.overlay) entry.overlay->close(QVariant());
    }
    if (stack_.size() == 1) return;
    QWidget* previous = topPage();
    while (stack_.size() > 1) {
        Entry entry = stack_.back();
        stack_.pop_back();
        if (entry.page == previous) {
            // The visible page leaves with the transition below.
            resolveLater(entry.popped, QVariant());
        } else {
            discard(entry, QVariant());
        }
    }
    QWidget* first = topPage();
    first->setGeometry(rect());
    first->show();
    animate(first, previous, false, PageTransition::Slide, true);
    syncOverlays();
    emit stackChanged();
}

void Navigator::removePage(QWidget* page, const QVariant& result) {
    if (page && page == topPage()) {
        // Overlays are closed first, because pop() would otherwise spend itself on the top overlay
        // and leave the page. When this is the last page, only its overlays go.
        closeOverlaysOf(page);
        if (stack_.size() > 1) pop(result);
        return;
    }
    for (auto it = stack_.begin(); it != stack_.end(); ++it) {
        if (it->page == page) {
            // Copied out because erase() invalidates the iterator, and discard() still needs the
            // page and its promise. No transition runs, as the page lies under the top one.
            Entry entry = *it;
            stack_.erase(it);
            discard(entry, result);
            emit stackChanged();
            return;
        }
    }
}

bool Navigator::canPop() const {
    return topOverlay() != nullptr || stack_.size() > 1;
}

// Index 0 is the bottom page. The result can also be null within range, when the widget was
// deleted from outside.
QWidget* Navigator::pageAt(int index) const {
    if (index < 0 || index >= depth()) return nullptr;
    return stack_[static_cast<size_t>(index)].page;
}

QWidget* Navigator::topPage() const {
    return stack_.empty() ? nullptr : stack_.back().page.data();
}

QString Navigator::patternAt(int index) const {
    if (index < 0 || index >= depth()) return {};
    return stack_[static_cast<size_t>(index)].pattern;
}

bool Navigator::isFullscreenDialog(const QWidget* page) const {
    for (const Entry& entry : stack_) {
        if (entry.page == page) return entry.options.transition == PageTransition::FullscreenDialog;
    }
    return false;
}

// An overlay that is closing no longer counts, so a second pop() while it plays out reaches the
// next overlay or the page instead of the same one.
QList<Overlay*> Navigator::overlays() const {
    QList<Overlay*> result;
    const QWidget* top = topPage();
    for (const OverlayEntry& entry : overlays_) {
        if (entry.overlay && entry.owner == top && !entry.overlay->isClosing())
            result.append(entry.overlay);
    }
    return result;
}

Overlay* Navigator::topOverlay() const {
    const QList<Overlay*> list = overlays();
    return list.isEmpty() ? nullptr : list.back();
}

// Removes a page without animation. Deletion is deferred, so callers further up the call chain may
// still hold the pointer until control returns to the event loop.
void Navigator::discard(Entry& entry, const QVariant& result) {
    closeOverlaysOf(entry.page);
    resolveLater(entry.popped, result);
    if (entry.page) {
        entry.page->hide();
        entry.page->deleteLater();
    }
}

void Navigator::closeOverlaysOf(const QWidget* page) {
    // Copy: closing an overlay edits the list.
    const std::vector<OverlayEntry> entries = overlays_;
    for (const OverlayEntry& entry : entries) {
        // Overlays without an owner, added over an empty stack or left by a deleted page, are
        // closed along with those of the given page.
        if (entry.overlay && (entry.owner == page || !entry.owner))
            entry.overlay->close(QVariant());
    }
}

void Navigator::showTop(QWidget* previous, bool forward) {
    QWidget* top = topPage();
    if (top) {
        top->setGeometry(rect());
        top->show();
        top->raise();
        if (previous && previous != top) {
            // The previous page is passed as not leaving: after push() it remains on the stack and
            // is merely hidden, and after go() discard() has already seen to its deletion.
            animate(top, previous, forward, stack_.back().options.transition, false);
        }
    }
    syncOverlays();
    emit stackChanged();
}

void Navigator::animate(QWidget* incoming, QWidget* outgoing, bool forward,
                        PageTransition transition, bool outgoingLeaves) {
    QPointer<QWidget> in = incoming;
    QPointer<QWidget> out = outgoing;
    const int duration = Style::current().transitionMs;
    // Puts both pages at rest, whether the animation ran to its end, was cut short or never
    // started. Guarded pointers let either page vanish meanwhile, and a page that stays alive is
    // hidden only if it is not the top one by then.
    auto end = [this, in, out, outgoingLeaves] {
        if (in) {
            in->setGraphicsEffect(nullptr);
            in->move(0, 0);
        }
        if (out) {
            out->setGraphicsEffect(nullptr);
            out->move(0, 0);
            if (outgoingLeaves) {
                out->hide();
                out->deleteLater();
            } else if (out != topPage()) {
                out->hide();
            }
        }
    };
    // The end step still has to run without an animation, or the outgoing page would stay visible
    // and a removed one would never be deleted.
    if (duration <= 0 || transition == PageTransition::None || !isVisible()) {
        end();
        return;
    }
    // The moving page is the one on top: the pushed one, or the one being popped.
    QPointer<QWidget> moving = forward ? in : out;
    if (!moving) {
        end();
        return;
    }
    moving->raise();
    const bool vertical = transition == PageTransition::FullscreenDialog;
    const int distance = vertical ? height() : std::max(kMinSlide, int(width() * kSlideShare));
    QGraphicsOpacityEffect* fade = nullptr;
    if (!vertical) {
        // The widget owns its effect, and the end step deletes it by setting a null one; hence the
        // guarded pointer for the animation's callback.
        fade = new QGraphicsOpacityEffect(moving);
        moving->setGraphicsEffect(fade);
    }
    QPointer<QGraphicsOpacityEffect> fadeGuard = fade;
    transition_->stop();
    // The animation object is reused, so the callbacks of the last transition must go or they
    // would move its page again.
    transition_->disconnect(this);
    transition_->setDuration(duration);
    connect(transition_, &QVariantAnimation::valueChanged, this,
            [moving, forward, vertical, distance, fadeGuard](const QVariant& value) {
                if (!moving) return;
                const double t = value.toDouble();
                // A push on a 1280-wide navigator at eased progress 0.25 is 0.25 shown and sits 57
                // pixels to the right; a pop at the same progress is 0.75 shown and sits at 19.
                const double shown = forward ? t : 1.0 - t;  // 1 = fully in place
                const int offset = int((1.0 - shown) * distance);
                moving->move(vertical ? 0 : offset, vertical ? offset : 0);
                if (fadeGuard) fadeGuard->setOpacity(shown);
            });
    connect(transition_, &QVariantAnimation::finished, this, [this] {
        // The member is cleared before the call, so the end step runs once, whether it is reached
        // from here or from finishTransition().
        if (auto fn = std::exchange(transitionEnd_, nullptr)) fn();
    });
    transitionEnd_ = end;
    transition_->start();
}

void Navigator::finishTransition() {
    // Stopping early does not emit finished, so the end step is called by hand below. With nothing
    // pending, both lines do nothing.
    if (transition_->state() == QAbstractAnimation::Running) transition_->stop();
    if (auto end = std::exchange(transitionEnd_, nullptr)) end();
}

// Shows the top page's overlays and hides those of lower pages, which return when their page is on
// top again. Closing ones stay visible to play out. Raising in list order keeps later overlays
// above earlier ones, and the snack bars come last to stay above them all.
void Navigator::syncOverlays() {
    const QWidget* top = topPage();
    for (const OverlayEntry& entry : overlays_) {
        if (!entry.overlay) continue;
        const bool visible = entry.owner == top || entry.overlay->isClosing();
        entry.overlay->setVisible(visible);
        if (visible) entry.overlay->raise();
    }
    snackBars_->raiseBars();
}

void Navigator::addOverlay(Overlay* overlay) {
    overlay->setParent(this);
    overlay->setGeometry(rect());
    // The overlay belongs to whichever page is on top now, which decides when it is shown, hidden
    // or closed.
    overlays_.push_back(OverlayEntry{overlay, topPage()});
    overlay->show();
    overlay->raise();
    snackBars_->raiseBars();
}

// Takes the overlay off the list without deleting it, and sweeps out entries whose overlay is
// already gone.
void Navigator::forgetOverlay(Overlay* overlay) {
    overlays_.erase(std::remove_if(overlays_.begin(), overlays_.end(),
                                   [overlay](const OverlayEntry& e) {
                                       return !e.overlay || e.overlay == overlay;
                                   }),
                    overlays_.end());
}

void Navigator::layoutChildren() {
    for (const Entry& entry : stack_) {
        // Only the size changes: setting the position too would make a page in mid-transition jump
        // to its resting place.
        if (entry.page) entry.page->resize(size());
    }
    for (const OverlayEntry& entry : overlays_) {
        if (entry.overlay) entry.overlay->setGeometry(rect());
    }
    snackBars_->relayout();
}

void Navigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

bool Navigator::event(QEvent* event) {
    // The mouse's back button, wherever on the window it is pressed, works as pop.
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::BackButton) {
        // The press is consumed even when nothing could be closed.
        pop();
        return true;
    }
    return QWidget::event(event);
}

}  // namespace ui
