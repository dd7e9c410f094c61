#pragma once

#include "platform/device_auth.h"

namespace platform {

// This desktop offers the program no unlock prompt: nothing is supported, and asking
// for one fails rather than pretending the user passed.
class DesktopDeviceAuth final : public DeviceAuth {
public:
    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<QList<BiometricKind>> availableBiometrics() override;
    QCoro::Task<bool> authenticate(AuthRequest request) override;
};

}  // namespace platform
