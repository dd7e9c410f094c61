#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QLabel;
class QVariantAnimation;
class ThemeController;

namespace ui {
class Navigator;
}

// The root view: the one window with the router's navigator under the app lock gate, in
// the theme the theme-mode controller chooses. A change of theme redraws everything with a
// 200 ms fade and keeps the route stack.
class ZelqoApp final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThemeAnimationMs = 200;

    explicit ZelqoApp(QWidget* parent = nullptr);
    ~ZelqoApp() override;

    [[nodiscard]] ui::Navigator& navigator() const { return *navigator_; }
    // Whether the dark theme is on.
    [[nodiscard]] bool showsDark() const { return dark_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTheme(bool animate);

    ThemeController& themes_;
    ui::Navigator* navigator_;
    QWidget* gate_;
    QLabel* fadeCover_;
    QVariantAnimation* fade_;
    bool dark_ = false;
};
