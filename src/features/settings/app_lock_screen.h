#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

class AppLockSettingState;
class QLabel;
class SettingsTile;
class ToggleSwitch;

// The app-lock page: what the computer offers for unlocking, and the switch that turns the
// lock on (after one unlock) and off.
class AppLockScreen final : public QWidget {
    Q_OBJECT
public:
    explicit AppLockScreen(QWidget* parent = nullptr);

    [[nodiscard]] AppLockSettingState& state() const { return *state_; }
    [[nodiscard]] ToggleSwitch* lockSwitch() const { return switch_; }
    [[nodiscard]] SettingsTile* switchRow() const { return row_; }
    [[nodiscard]] QLabel* errorLine() const { return error_; }
    [[nodiscard]] QLabel* introLine() const { return intro_; }
    [[nodiscard]] QLabel* unsupportedNote() const { return unsupported_; }

private:
    void render();
    QCoro::Task<> toggle(bool on);

    AppLockSettingState* state_;
    QLabel* intro_;
    QLabel* how_ = nullptr;
    QLabel* error_;
    QWidget* supportedBox_;
    SettingsTile* row_;
    ToggleSwitch* switch_;
    QLabel* unsupported_;
};
