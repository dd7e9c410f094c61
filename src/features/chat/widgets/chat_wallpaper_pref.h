#pragma once

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QString>
#include <optional>

namespace platform {
class PreferencesStore;
}

// The one background colour of every conversation's message area, kept on this computer
// under "chat_wallpaper_hex" as six lower-case hex digits (no "#", no alpha). Absent means
// the theme's default.
class ChatWallpaperPref final {
public:
    static constexpr char kKey[] = "chat_wallpaper_hex";

    ChatWallpaperPref() = delete;

    // The stored colour, or none (also for a stored text that does not parse).
    [[nodiscard]] static std::optional<QColor> read(const platform::PreferencesStore& preferences);
    // The environment's store, read once it is open.
    [[nodiscard]] static QCoro::Task<std::optional<QColor>> readAsync();
    // A colour is stored without its alpha; none removes the preference.
    [[nodiscard]] static QCoro::Task<> write(std::optional<QColor> colour);

    // "#E7F5FF", "e7f5ff" and "FFE7F5FF" read alike; eight digits carry the alpha first.
    [[nodiscard]] static std::optional<QColor> parse(const std::optional<QString>& text);
    // The stored form of a colour: "e7f5ff".
    [[nodiscard]] static QString format(const QColor& colour);
};
