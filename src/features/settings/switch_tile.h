#pragma once

#include <functional>

#include "features/settings/settings_tile.h"

class ObservableFlag;
class ToggleSwitch;

// A settings row with a switch bound to one observable value: it shows the value, and a
// flip calls the setter. While inert it shows off, ignores input and mutes its icon.
class SwitchTile final : public QWidget {
    Q_OBJECT
public:
    using Setter = std::function<void(bool)>;

    SwitchTile(std::optional<ui::Glyph> glyph, const QString& title, const QString& subtitle,
               ObservableFlag& value, Setter setter, QWidget* parent = nullptr);

    void setInert(bool inert);
    [[nodiscard]] bool isInert() const { return inert_; }
    [[nodiscard]] ToggleSwitch* toggle() const { return switch_; }
    [[nodiscard]] SettingsTile* row() const { return row_; }

private:
    void sync();

    SettingsTile* row_;
    ToggleSwitch* switch_;
    ObservableFlag& value_;
    Setter setter_;
    bool inert_ = false;
};
