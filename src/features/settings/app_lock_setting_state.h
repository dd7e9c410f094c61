#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "platform/device_auth.h"

class AppPrefs;

// The app-lock page's state: what the computer offers for unlocking, and the switch. The
// lock turns on only after the user authenticated once and the choice was really stored.
// AppLockScreen owns it.
class AppLockSettingState final : public QObject {
    Q_OBJECT
public:
    enum class Toggle { Changed, Refused, NotStored };

    explicit AppLockSettingState(QObject* parent = nullptr);

    [[nodiscard]] bool enabled() const { return enabled_; }
    [[nodiscard]] bool supported() const { return supported_; }
    // An unlock prompt or its check is running.
    [[nodiscard]] bool isChecking() const { return checking_; }
    [[nodiscard]] const std::optional<QString>& probeError() const { return probeError_; }
    // The method's name, e.g. "Fingerprint" or "Login password".
    [[nodiscard]] QString methodLabel() const;

    // Asks the platform once what it offers.
    [[nodiscard]] QCoro::Task<> probe();
    // Turning on asks for the unlock first; raises the prompt's own errors.
    [[nodiscard]] QCoro::Task<Toggle> toggle(bool on);

signals:
    void changed();

private:
    AppPrefs& prefs_;
    platform::DeviceAuth& auth_;
    bool enabled_;
    bool supported_ = false;
    bool checking_ = false;
    QList<platform::BiometricKind> kinds_;
    std::optional<QString> probeError_;
};
