#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

namespace platform {
class PreferencesStore;
}
class SystemAppearance;

enum class ThemeMode { Light, Dark, System };

// "light", "dark" or "system", as stored.
[[nodiscard]] QString themeModeName(ThemeMode mode);

// The one theme-mode choice of the process (light until loaded), kept in the preferences
// store. The root view listens to it; the settings' theme picker changes it.
class ThemeController final : public QObject {
    Q_OBJECT
public:
    static constexpr char kPreferenceKey[] = "zelqo_theme_mode";

    ThemeController();
    [[nodiscard]] static ThemeController& instance();

    // Reads the stored mode once ("dark", "system"; anything else is light).
    QCoro::Task<> load();
    // Changes the mode at once and stores it; an equal mode changes and writes nothing, and
    // a failed write leaves the new mode in force for this run.
    QCoro::Task<> set(ThemeMode mode);

    [[nodiscard]] ThemeMode mode() const { return mode_; }
    // Whether the dark theme is the one to show now (for "system", the desktop's choice).
    [[nodiscard]] bool showsDark() const;

signals:
    void modeChanged(ThemeMode mode);
    // The theme to show changed: a new mode, or the desktop's choice while on "system".
    void appearanceChanged();

private:
    void setMode(ThemeMode mode);

    platform::PreferencesStore& prefs_;
    SystemAppearance& system_;
    ThemeMode mode_ = ThemeMode::Light;
};
