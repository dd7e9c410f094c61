#pragma once

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/firestore/chat_bulk_actions.h"

class SettingsTile;

// The settings of all chats at once: the one chat wallpaper, the chats' own theme choice,
// the default disappearing time, and archiving, muting or clearing every chat.
class ChatsSettingsScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kMuteSeconds = 31536000;  // 365 days

    explicit ChatsSettingsScreen(QWidget* parent = nullptr);

    [[nodiscard]] SettingsTile* tile(const QString& title) const;
    [[nodiscard]] const std::optional<QColor>& wallpaper() const { return wallpaper_; }

    // Each row's action, awaitable for tests.
    QCoro::Task<> pickWallpaper();
    QCoro::Task<> pickTheme();
    QCoro::Task<> pickDisappearing();
    QCoro::Task<> archiveAll();
    QCoro::Task<> muteAll();
    QCoro::Task<> clearAll();

private:
    QCoro::Task<> loadWallpaper();
    void render();
    // Confirms, then runs one bulk action (a second press meanwhile does nothing); the
    // outcome, or none when the user said no or the action could not start.
    using Bulk = std::function<QCoro::Task<ChatBulkActions::Outcome>()>;
    [[nodiscard]] QCoro::Task<std::optional<ChatBulkActions::Outcome>> runBulk(
        QString action, QString body, QString title, bool destructive, Bulk work);
    void say(const QString& text);

    std::optional<QColor> wallpaper_;
    SettingsTile* wallpaperRow_;
    QWidget* swatch_;
    SettingsTile* theme_;
    SettingsTile* disappearing_;
    bool busy_ = false;
};
