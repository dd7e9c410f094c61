#include "platform/desktop_device_auth.h"

#include "platform/platform_errors.h"

namespace platform {

QCoro::Task<bool> DesktopDeviceAuth::canCheckBiometrics() { co_return false; }

QCoro::Task<bool> DesktopDeviceAuth::isDeviceSupported() { co_return false; }

QCoro::Task<QList<BiometricKind>> DesktopDeviceAuth::availableBiometrics() { co_return {}; }

QCoro::Task<bool> DesktopDeviceAuth::authenticate(AuthRequest request) {
    throw UnsupportedError(QStringLiteral("This computer offers no biometric or device-PIN unlock"));
    co_return false;
}

}  // namespace platform
