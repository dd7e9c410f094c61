#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "features/settings/settings_pages.h"

class SettingsHubState;
class SettingsProfileCard;
class SettingsTile;

// The settings hub of "/settings": my profile card and one row per settings page or action,
// inside the frame that keeps the home tabs one tap away (no tab marked).
class SettingsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(SettingsPages pages = {}, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    [[nodiscard]] SettingsHubState& state() const { return *state_; }
    [[nodiscard]] SettingsProfileCard* profileCard() const { return card_; }
    // The row with this title, or nullptr.
    [[nodiscard]] SettingsTile* tile(const QString& title) const;

private:
    void push(QWidget* page);
    void pushBuilt(const SettingsPages::Build& build);
    void syncTheme();
    QCoro::Task<> pickTheme();
    QCoro::Task<> openSupportChat();
    QCoro::Task<> openSupportMail();
    QCoro::Task<> shareInvite();
    QCoro::Task<> syncContacts();

    SettingsPages pages_;
    SettingsHubState* state_;
    SettingsProfileCard* card_;
    SettingsTile* theme_;
};
