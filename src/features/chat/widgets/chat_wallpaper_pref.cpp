/*
 * Turns a colour into preference text and back; reading and writing share one key, so what
 * format() produces has to stay readable by parse().
 */
#include "features/chat/widgets/chat_wallpaper_pref.h"

#include <cctype>

#include "platform/preferences_store.h"

std::optional<QColor> ChatWallpaperPref::parse(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return std::nullopt;
    QString hex = text->trimmed();
    if (hex.startsWith(u'#')) hex.remove(0, 1);
    // Six digits carry no alpha, so they are made opaque: "e7f5ff" becomes "FFe7f5ff".
    if (hex.size() == 6) hex.prepend(QStringLiteral("FF"));
    if (hex.size() != 8) return std::nullopt;
    // toUInt() alone would also accept a "0x" prefix. A character outside ASCII is swapped for
    // 'x', which is no hex digit and so is refused.
    for (const QChar c : hex) {
        if (!isxdigit(c.unicode() < 128 ? c.toLatin1() : 'x')) return std::nullopt;
    }
    bool ok = false;
    const uint argb = hex.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return QColor::fromRgba(argb);
}

QString ChatWallpaperPref::format(const QColor& colour) {
    // rgba() packs the alpha first and the zero padding keeps all eight digits, so mid(2) drops
    // exactly the alpha: "ffe7f5ff" gives "e7f5ff".
    const QString argb = QStringLiteral("%1").arg(colour.rgba(), 8, 16, QLatin1Char('0')).toLower();
    return argb.mid(2);
}

std::optional<QColor> ChatWallpaperPref::read(const platform::PreferencesStore& preferences) {
    return parse(preferences.stringValue(QString::fromLatin1(kKey)));
}

QCoro::Task<std::optional<QColor>> ChatWallpaperPref::readAsync() {
    co_return read(platform::PreferencesStore::instance());
}

QCoro::Task<> ChatWallpaperPref::write(std::optional<QColor> colour) {
    platform::PreferencesStore& store = platform::PreferencesStore::instance();
    if (!colour) {
        co_await store.remove(QString::fromLatin1(kKey));
        co_return;
    }
    co_await store.setString(QString::fromLatin1(kKey), format(*colour));
}
