#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

namespace platform {

enum class BiometricKind { face, fingerprint, iris, strong, weak };

struct AuthRequest {
    QString reason;
    // Accept only biometrics, not the device PIN or password.
    bool biometricOnly = false;
    bool sensitiveTransaction = true;
    // Keep the prompt when the program loses and regains focus.
    bool persistAcrossFocus = true;
};

// The device's own unlock: biometrics or the device PIN.
class DeviceAuth {
public:
    virtual ~DeviceAuth() = default;

    [[nodiscard]] static DeviceAuth& instance();

    [[nodiscard]] virtual QCoro::Task<bool> canCheckBiometrics() = 0;
    [[nodiscard]] virtual QCoro::Task<bool> isDeviceSupported() = 0;
    [[nodiscard]] virtual QCoro::Task<QList<BiometricKind>> availableBiometrics() = 0;
    // True when the user authenticated; false when they cancelled or failed. Fails with
    // UnsupportedError where the device offers no unlock at all, so callers must not lock
    // anything behind it there (isDeviceSupported() tells beforehand).
    virtual QCoro::Task<bool> authenticate(AuthRequest request) = 0;
    // What the device's own credential is called where no biometrics are enrolled.
    [[nodiscard]] virtual QString deviceCredentialLabel() const {
        return QStringLiteral("Device PIN / passcode");
    }
};

}  // namespace platform
