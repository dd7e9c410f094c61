#pragma once

#include <QObject>
#include <QPointer>
#include <deque>
#include <memory>

#include "base/promise.h"
#include "ui/snack_bar.h"

namespace base {
class Timer;
}

namespace ui {

class Navigator;

enum class SnackBarClosedReason { Timeout, Action, Dismissed, Removed };

// The window's snack bars: one at a time, the others queued in order. It belongs to the
// navigator, not to a page, so a snack bar asked for by a page stays after that page has
// gone. Durations run on the environment's clock (a FakeClock in tests).
class SnackBarHost final : public QObject {
    Q_OBJECT
public:
    // Time between one bar starting to leave and the next one coming in.
    static constexpr base::Millis kGap{250};

    explicit SnackBarHost(Navigator* window);
    ~SnackBarHost() override;

    // The host of the window that holds `context` (or of the root navigator).
    [[nodiscard]] static SnackBarHost& of(const QWidget* context);

    // Marks a widget at the bottom of its page that a bar must not cover (the primary
    // button, a floating button, the bottom bar, the composer): while it shows on the top
    // page, bars sit above it, and move when it moves. A bottom sheet open over the page is
    // kept clear the same way.
    static void keepClear(QWidget* widget);
    // The window's y above which a bar sits now; none when nothing shown must stay clear.
    [[nodiscard]] std::optional<int> clearEdge() const;

    // Queues a snack bar; the promise tells how it closed.
    base::Promise<SnackBarClosedReason> show(SnackBarSpec spec);
    void showMessage(const QString& text,
                     std::optional<base::Millis> duration = SnackBarSpec::kDefaultDuration);

    // Closes the bar on screen (the next queued one follows).
    void hideCurrent(SnackBarClosedReason reason = SnackBarClosedReason::Dismissed);
    // Drops the bars tagged `tag`, queued or on screen (their promises say Removed).
    void withdraw(const QString& tag);
    // Drops the queue and closes the bar on screen.
    void clear();

    [[nodiscard]] bool isShowing() const { return current_ != nullptr; }
    [[nodiscard]] QString currentText() const;
    [[nodiscard]] int queuedCount() const { return static_cast<int>(queue_.size()); }
    [[nodiscard]] SnackBar* currentBar() const { return bar_.data(); }

    // Called by the navigator.
    void raiseBars();
    void relayout();

private:
    struct Request {
        SnackBarSpec spec;
        base::Promise<SnackBarClosedReason> closed;
    };

    void showNext();
    void finish(SnackBarClosedReason reason);

    Navigator* window_;
    std::deque<Request> queue_;
    std::unique_ptr<Request> current_;
    QPointer<SnackBar> bar_;
    std::unique_ptr<base::Timer> timer_;
    std::unique_ptr<base::Timer> gap_;
};

}  // namespace ui
