#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <functional>

#include "widgets/liquid_glass_nav.h"

namespace ui {
class IconButton;
}  // namespace ui

// One tab of the rail: its icon (filled when selected) over its label; selected, both in the
// brand colour on a pale pill.
class RailIcon final : public QAbstractButton {
    Q_OBJECT
public:
    RailIcon(const LiquidGlassTabSpec& tab, QWidget* parent = nullptr);
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return selected_; }
    [[nodiscard]] QSize sizeHint() const override { return {64, 58}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LiquidGlassTabSpec tab_;
    bool selected_ = false;
};

// The wide layout's navigation rail, 72 pixels on the surface colour: the logo, the four
// tabs, and at the bottom the "Profile" and "Settings" buttons.
class HomeRail final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 72;

    HomeRail(const QList<LiquidGlassTabSpec>& tabs, int current, std::function<void(int)> onTab,
             std::function<void()> onProfile, std::function<void()> onSettings,
             QWidget* parent = nullptr);

    void setCurrentIndex(int index);
    [[nodiscard]] int currentIndex() const { return current_; }
    [[nodiscard]] RailIcon* item(int index) const { return items_.value(index); }
    [[nodiscard]] ui::IconButton* profileButton() const { return profile_; }
    [[nodiscard]] ui::IconButton* settingsButton() const { return settings_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<RailIcon*> items_;
    ui::IconButton* profile_;
    ui::IconButton* settings_;
    int current_;
};
