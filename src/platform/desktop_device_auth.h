#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "platform/device_auth.h"
#include "platform/pam_password_check.h"

namespace platform {

// Asks for the login password with the reason shown; nothing when the user cancels.
// `retry` is true after a password that was not accepted.
using PasswordPrompt =
    std::function<QCoro::Task<std::optional<QString>>(QString reason, bool retry)>;

// The computer's own unlock: the login password of the account running the program,
// checked through PAM as a screen locker checks it. No biometrics. Without a prompt (no
// widgets yet) nothing can be asked, and asking fails rather than pretending the user
// passed.
class DesktopDeviceAuth final : public DeviceAuth {
public:
    static constexpr int kAttempts = 3;

    explicit DesktopDeviceAuth(PamConfig config = {}, PasswordPrompt prompt = {},
                               QString user = PamPasswordCheck::currentUser());

    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<QList<BiometricKind>> availableBiometrics() override;
    QCoro::Task<bool> authenticate(AuthRequest request) override;
    [[nodiscard]] QString deviceCredentialLabel() const override;

    // Checks one password on a worker thread.
    [[nodiscard]] static QCoro::Task<bool> verifyOffThread(PamConfig config, QString user,
                                                           QString password);

private:
    PamConfig config_;
    PasswordPrompt prompt_;
    QString user_;
};

}  // namespace platform
