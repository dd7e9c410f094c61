/*
 * Holds the chosen theme mode and resolves it to dark or light, asking the system appearance only
 * in System mode. load() and set() both go through setMode(), which announces a new mode and,
 * separately, a change of the visible theme. set() applies the mode before it awaits the store, so
 * the display does not wait for the write.
 */
#include "theme/theme_controller.h"

#include "base/environment.h"
#include "platform/preferences_store.h"
#include "theme/system_appearance.h"

QString themeModeName(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::Dark:
            return QStringLiteral("dark");
        case ThemeMode::System:
            return QStringLiteral("system");
        case ThemeMode::Light:
            break;
    }
    return QStringLiteral("light");
}

ThemeController::ThemeController()
    : prefs_(platform::PreferencesStore::instance()), system_(SystemAppearance::instance()) {
    // In Light or Dark mode a change on the desktop does not alter showsDark(), so it is not
    // passed on.
    connect(&system_, &SystemAppearance::changed, this, [this] {
        if (mode_ == ThemeMode::System) emit appearanceChanged();
    });
}

ThemeController& ThemeController::instance() {
    return base::Environment::current().get<ThemeController>();
}

QCoro::Task<> ThemeController::load() {
    std::optional<QString> stored;
    try {
        stored = prefs_.stringValue(QString::fromLatin1(kPreferenceKey));
    } catch (const std::exception&) {
        // An unreadable store leaves the light default; nothing to tell the user.
    }
    // An empty `stored` equals neither string, so a failed read ends up here as light too.
    ThemeMode mode = ThemeMode::Light;
    if (stored == QLatin1String("dark")) mode = ThemeMode::Dark;
    if (stored == QLatin1String("system")) mode = ThemeMode::System;
    setMode(mode);
    co_return;
}

QCoro::Task<> ThemeController::set(ThemeMode mode) {
    if (mode == mode_) co_return;
    setMode(mode);
    try {
        co_await prefs_.setString(QString::fromLatin1(kPreferenceKey), themeModeName(mode));
    } catch (const std::exception&) {
        // Not kept for the next start; this run shows the new mode all the same.
    }
}

bool ThemeController::showsDark() const {
    switch (mode_) {
        case ThemeMode::Dark:
            return true;
        case ThemeMode::System:
            return system_.prefersDark();
        case ThemeMode::Light:
            break;
    }
    return false;
}

void ThemeController::setMode(ThemeMode mode) {
    if (mode == mode_) return;
    // Taken before mode_ is overwritten. Going from Light to System on a light desktop gives false
    // both times, so only modeChanged() is sent.
    const bool wasDark = showsDark();
    mode_ = mode;
    emit modeChanged(mode);
    if (wasDark != showsDark()) emit appearanceChanged();
}
