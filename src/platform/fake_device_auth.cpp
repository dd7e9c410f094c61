/*
 * Answers probes and prompts from values set by a test. A prompt is recorded first, then it fails,
 * waits for release() or returns the answer at once, checked in that order.
 */
#include "platform/fake_device_auth.h"

#include "platform/platform_errors.h"

namespace platform {

QCoro::Task<bool> FakeDeviceAuth::canCheckBiometrics() {
    if (probeFailure_) std::rethrow_exception(probeFailure_);
    co_return canCheck_;
}

QCoro::Task<bool> FakeDeviceAuth::isDeviceSupported() {
    if (probeFailure_) std::rethrow_exception(probeFailure_);
    co_return supported_;
}

QCoro::Task<QList<BiometricKind>> FakeDeviceAuth::availableBiometrics() {
    if (probeFailure_) std::rethrow_exception(probeFailure_);
    co_return enrolled_;
}

QCoro::Task<bool> FakeDeviceAuth::authenticate(AuthRequest request) {
    requests_.append(request);
    if (authFailure_) std::rethrow_exception(authFailure_);
    // Either kind of support is enough for a prompt; with both off the call throws even while
    // prompts are held.
    if (!supported_ && !canCheck_) {
        throw UnsupportedError(
            QStringLiteral("This computer offers no biometric or device-PIN unlock"));
    }
    if (hold_) {
        base::Promise<bool> answer;
        pending_.append(answer);
        co_return co_await answer;
    }
    co_return answer_;
}

void FakeDeviceAuth::release(bool authenticated) {
    // Emptied before any promise resolves, so a prompt opened by a resumed caller waits for the
    // next release().
    const auto pending = std::exchange(pending_, {});
    for (auto promise : pending) promise.resolve(authenticated);
}

}  // namespace platform
