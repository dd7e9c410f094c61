/*
 * Plays the device's unlock with separate scripts for probes and prompts. A probe failure hits the
 * three support questions and an authentication failure hits the prompt, so a test can fail one
 * without the other. Requests are recorded whatever their outcome, and held prompts wait in
 * pending_.
 */
#pragma once

#include <QList>
#include <exception>

#include "base/promise.h"
#include "platform/device_auth.h"

namespace platform {

// A scripted unlock. By default it supports nothing, as this desktop.
class FakeDeviceAuth final : public DeviceAuth {
public:
    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<QList<BiometricKind>> availableBiometrics() override;
    QCoro::Task<bool> authenticate(AuthRequest request) override;

    // The values are independent: enrolled kinds alone do not make authenticate() work.
    void setSupport(bool canCheckBiometrics, bool deviceSupported, QList<BiometricKind> enrolled) {
        canCheck_ = canCheckBiometrics;
        supported_ = deviceSupported;
        enrolled_ = std::move(enrolled);
    }
    void setProbeFailure(std::exception_ptr error) { probeFailure_ = std::move(error); }
    // Used for prompts that are not held; held ones take the value given to release().
    void setAnswer(bool authenticated) { answer_ = authenticated; }
    void setAuthFailure(std::exception_ptr error) { authFailure_ = std::move(error); }
    [[nodiscard]] const QList<AuthRequest>& requests() const { return requests_; }
    // While held, prompts stay open until release() answers them all.
    void setHold(bool hold) { hold_ = hold; }
    // Leaves the hold on, so later prompts wait again.
    void release(bool authenticated);
    [[nodiscard]] int openPrompts() const { return int(pending_.size()); }

private:
    bool canCheck_ = false;
    bool supported_ = false;
    QList<BiometricKind> enrolled_;
    std::exception_ptr probeFailure_;
    // Takes effect once setSupport() has turned on some support, as authenticate() throws before
    // that.
    bool answer_ = true;
    std::exception_ptr authFailure_;
    QList<AuthRequest> requests_;
    bool hold_ = false;
    QList<base::Promise<bool>> pending_;
};

}  // namespace platform
