#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "ui/glyphs.h"

class QTimer;

// One tab of the bar: its label, the outline icon and the filled icon shown when selected.
struct LiquidGlassTabSpec final {
    QString label;
    ui::Glyph icon;
    ui::Glyph selectedIcon;
};

// The floating, frosted navigation bar: the tabs of the list and, last, "You" with the
// signed-in user's avatar. The parent places it (floating over the page's bottom edge); with
// a backdrop set, the bar shows that widget blurred behind itself.
class LiquidGlassBottomNav final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 68;
    static constexpr int kSideMargin = 12;
    static constexpr int kBottomMargin = 10;

    LiquidGlassBottomNav(QList<LiquidGlassTabSpec> tabs, int currentIndex,
                         std::function<void(int)> onTab, std::function<void()> onProfile,
                         QWidget* parent = nullptr);

    // The home screen's four tabs: "Chats", "Status", "Calls", "Meetings".
    [[nodiscard]] static QList<LiquidGlassTabSpec> homeTabs();

    [[nodiscard]] int currentIndex() const { return current_; }
    // -1 selects none.
    void setCurrentIndex(int index);
    [[nodiscard]] const QList<LiquidGlassTabSpec>& tabs() const { return tabs_; }
    // The widget that lies behind the bar (the page body), shown blurred through it.
    void setBackdrop(QWidget* backdrop);

    // Where the bar sits in a parent of `parentSize`.
    [[nodiscard]] static QRect placement(const QSize& parentSize);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void watch(QWidget* widget);
    void scheduleBackdrop();
    void refreshBackdrop();
    void syncShadow();

    QList<LiquidGlassTabSpec> tabs_;
    int current_;
    std::function<void(int)> onTab_;
    std::function<void()> onProfile_;
    QList<QWidget*> items_;
    QPointer<QWidget> backdrop_;
    QImage blurred_;
    QRect blurredRect_;
    QTimer* backdropTimer_;
    bool grabbing_ = false;
};
