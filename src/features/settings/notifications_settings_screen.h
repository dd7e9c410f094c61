#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QWidget>

class SettingsTile;
class SwitchTile;

// The seven notification switches (a master switch, three categories, three behaviours)
// and the way to the system's own notification settings. The switches are local choices.
class NotificationsSettingsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit NotificationsSettingsScreen(QWidget* parent = nullptr);

    [[nodiscard]] SwitchTile* master() const { return master_; }
    // The six switches under the master, top to bottom.
    [[nodiscard]] const QList<SwitchTile*>& dependents() const { return dependents_; }
    // "System notification settings", shown only where the desktop has them.
    [[nodiscard]] SettingsTile* systemSettingsRow() const { return system_; }

private:
    void syncMaster();
    static QCoro::Task<> offerSystemSettings(QPointer<QWidget> row);

    SwitchTile* master_;
    QList<SwitchTile*> dependents_;
    SettingsTile* system_ = nullptr;
};
