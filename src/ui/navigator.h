#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "base/promise.h"
#include "ui/route.h"

class QVariantAnimation;

namespace ui {

class NavigatorKey;
class Overlay;
class SnackBarHost;

// The window's page stack, with the overlays (dialogs, sheets, drawers) over the top page
// and the window-level snack-bar host. It knows no screen: the router hands it routes
// through the resolver, and screens push pages without a path directly.
//
// go replaces the whole stack; a page whose route pattern is already on the stack is kept
// with its state and receives the new arguments. push always adds a new page; replace
// swaps the top page; pop closes the top overlay first, then the top page.
class Navigator final : public QWidget {
    Q_OBJECT
public:
    // Turns a location and its extra value into a route; nothing for an unknown location.
    using Resolver =
        std::function<std::optional<Route>(const QString& location, const QVariant& extra)>;

    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The navigator that holds `widget` (a page, an overlay or anything inside them), or
    // nullptr when it is outside any.
    [[nodiscard]] static Navigator* of(const QWidget* widget);
    // Like of(), falling back to the root key's navigator; never nullptr (throws StateError).
    [[nodiscard]] static Navigator& require(const QWidget* context);

    void attachKey(NavigatorKey& key);
    void setResolver(Resolver resolver);

    void go(const QString& location, const QVariant& extra = {});
    // The promise of push-like verbs is resolved when the page leaves the stack: with the
    // value given to pop(), or an empty value when it is removed otherwise.
    base::Promise<QVariant> push(const QString& location, const QVariant& extra = {});
    base::Promise<QVariant> replace(const QString& location, const QVariant& extra = {});
    void go(Route route);
    base::Promise<QVariant> push(Route route);
    base::Promise<QVariant> replace(Route route);
    // A page without a path; the navigator takes ownership.
    base::Promise<QVariant> pushPage(QWidget* page, PageOptions options = {});

    // Closes the top overlay of the top page, or else removes the top page (never the last
    // one). False when there was nothing to close.
    bool pop(const QVariant& result = {});
    // Closes every overlay and removes every page above the first.
    void popUntilFirst();
    // Removes one page wherever it is on the stack (a page that closes itself).
    void removePage(QWidget* page, const QVariant& result = {});
    [[nodiscard]] bool canPop() const;

    [[nodiscard]] int depth() const { return static_cast<int>(stack_.size()); }
    [[nodiscard]] QWidget* pageAt(int index) const;
    [[nodiscard]] QWidget* topPage() const;
    [[nodiscard]] QString patternAt(int index) const;
    [[nodiscard]] bool isFullscreenDialog(const QWidget* page) const;
    // Overlays over the top page, bottom first.
    [[nodiscard]] QList<Overlay*> overlays() const;
    [[nodiscard]] Overlay* topOverlay() const;

    [[nodiscard]] SnackBarHost& snackBars() const { return *snackBars_; }

    // Ends a running page transition at once (renders and tests).
    void finishTransition();

signals:
    void stackChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class Overlay;
    struct Entry {
        QPointer<QWidget> page;
        QString pattern;
        PageOptions options;
        base::Promise<QVariant> popped;
    };
    struct OverlayEntry {
        QPointer<Overlay> overlay;
        QPointer<QWidget> owner;
    };

    std::optional<Route> resolve(const QString& location, const QVariant& extra) const;
    QWidget* build(const Route& route);
    void adopt(QWidget* page);
    void discard(Entry& entry, const QVariant& result);
    void closeOverlaysOf(const QWidget* page);
    void showTop(QWidget* previous, bool forward);
    // `outgoingLeaves`: the outgoing page is deleted once the transition has ended.
    void animate(QWidget* incoming, QWidget* outgoing, bool forward, PageTransition transition,
                 bool outgoingLeaves);
    void syncOverlays();
    void layoutChildren();

    // Called by Overlay.
    void addOverlay(Overlay* overlay);
    void forgetOverlay(Overlay* overlay);

    Resolver resolver_;
    std::vector<Entry> stack_;
    std::vector<OverlayEntry> overlays_;
    SnackBarHost* snackBars_;
    QVariantAnimation* transition_;
    std::function<void()> transitionEnd_;
};

}  // namespace ui
