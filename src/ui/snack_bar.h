#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "base/clock.h"

class QLabel;
class QVariantAnimation;

namespace ui {

class Button;
class IconButton;

// What one snack bar says and how long it stays.
struct SnackBarSpec final {
    static constexpr base::Millis kDefaultDuration{4000};

    QString text;
    // Nothing: it stays until the user dismisses it or uses the action.
    std::optional<base::Millis> duration = kDefaultDuration;
    QString actionLabel;
    std::function<void()> onAction;
    bool showCloseIcon = false;
    // Names the bar for SnackBarHost::withdraw (a bar whose offer can stop holding).
    QString tag;
};

// The bar itself: the text, an optional action and close cross, on the inverse surface.
// SnackBarHost creates, places and removes it.
class SnackBar final : public QWidget {
    Q_OBJECT
public:
    explicit SnackBar(const SnackBarSpec& spec, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;
    [[nodiscard]] Button* actionButton() const { return action_; }
    [[nodiscard]] IconButton* closeButton() const { return close_; }

    // Places the bar in its window for `shown` (0 hidden below the edge, 1 in place).
    void place(double shown);
    // The window's y above which the bar sits (its margin included); the window's bottom
    // when nothing below must stay uncovered.
    void setBottomEdge(std::optional<int> y) { bottomEdge_ = y; }
    void animateIn();
    // Slides out, then deletes itself.
    void animateOut();

    [[nodiscard]] QSize sizeHint() const override;

signals:
    void actionTriggered();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyColors();

    QLabel* label_;
    Button* action_ = nullptr;
    IconButton* close_ = nullptr;
    QVariantAnimation* animation_;
    double shown_ = 0;
    std::optional<int> bottomEdge_;
    bool leaving_ = false;
};

}  // namespace ui
