#pragma once

#include <QWidget>

class LiquidGlassBottomNav;

// A page outside the home screen that keeps the home tabs one tap away: its app bar, its
// body, and the floating navigation bar over the body's bottom edge. A tab goes to the home
// screen on that tab; "You" pushes the settings hub.
class PersistentNavScaffold final : public QWidget {
    Q_OBJECT
public:
    // `currentIndex` -1 highlights no tab. The scaffold takes ownership of both widgets.
    PersistentNavScaffold(QWidget* appBar, QWidget* body, int currentIndex,
                          QWidget* parent = nullptr);

    [[nodiscard]] LiquidGlassBottomNav* bar() const { return bar_; }
    [[nodiscard]] QWidget* body() const { return body_; }

    // The home location of a tab: "/home", "/home?tab=1", "/home?tab=2", "/home?tab=3".
    [[nodiscard]] static QString homeLocationForTab(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onTabTap(int index);
    void onProfileTap();

    QWidget* appBar_;
    QWidget* body_;
    LiquidGlassBottomNav* bar_;
};
