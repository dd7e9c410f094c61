#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "features/settings/settings_pages.h"

class AccountState;
class SettingsTile;

// The account page: the number I am signed in with, the privacy and security summaries
// with their pages, signing out and deleting the account. The number and the privacy
// summaries follow the account live (AccountState).
class AccountScreen final : public QWidget {
    Q_OBJECT
public:
    explicit AccountScreen(SettingsPages pages = {}, QWidget* parent = nullptr);

    [[nodiscard]] SettingsTile* tile(const QString& title) const;
    [[nodiscard]] const AccountState& state() const { return *state_; }
    // Reads the summaries again (after a privacy or app-lock page closed).
    void refresh();

    // Asks with `text`, signs out after an explicit yes and goes to the start route.
    static QCoro::Task<> confirmSignOut(QWidget* page, QString text);

private:
    // Pushes a page; with `redraw`, the summaries are read again when it closes.
    QCoro::Task<> open(QWidget* page, bool redraw);
    void openBuilt(const SettingsPages::Build& build, bool redraw);
    QCoro::Task<> deleteAccount();

    SettingsPages pages_;
    AccountState* state_;
    SettingsTile* phone_;
    SettingsTile* lastSeen_;
    SettingsTile* statusPrivacy_;
    SettingsTile* appLock_;
};
