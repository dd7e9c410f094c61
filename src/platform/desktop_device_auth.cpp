/*
 * Unlocks by asking for the login password and having PAM check it. authenticate() loops over the
 * injected prompt and passes each answer to verifyOffThread(), which runs the check on a worker
 * thread and resumes the coroutine through a promise. Both biometric queries answer with nothing,
 * so the password is the one way through.
 */
#include "platform/desktop_device_auth.h"

#include <QCoreApplication>
#include <QThread>
#include <memory>

#include "base/promise.h"
#include "platform/platform_errors.h"

namespace platform {

DesktopDeviceAuth::DesktopDeviceAuth(PamConfig config, PasswordPrompt prompt, QString user)
    : config_(std::move(config)), prompt_(std::move(prompt)), user_(std::move(user)) {}

QCoro::Task<bool> DesktopDeviceAuth::canCheckBiometrics() {
    co_return false;
}

QCoro::Task<bool> DesktopDeviceAuth::isDeviceSupported() {
    // Both are needed: a prompt to ask with and a PAM setup that can check this user.
    co_return bool(prompt_) && PamPasswordCheck(config_).available(user_);
}

QCoro::Task<QList<BiometricKind>> DesktopDeviceAuth::availableBiometrics() {
    co_return {};
}

QString DesktopDeviceAuth::deviceCredentialLabel() const {
    return QStringLiteral("Login password");
}

QCoro::Task<bool> DesktopDeviceAuth::verifyOffThread(PamConfig config, QString user,
                                                     QString password) {
    base::Promise<bool> answer;
    // The worker hands its answer to the UI thread, where the waiting coroutine resumes.
    QThread* worker = QThread::create([answer, config, user, password]() mutable {
        const bool ok = PamPasswordCheck(config).verify(user, password);
        // The queued call needs the application object and its running event loop; otherwise the
        // awaiting coroutine would not resume.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [answer, ok]() mutable { answer.resolve(ok); },
            Qt::QueuedConnection);
    });
    // Nothing else owns the thread object, so it deletes itself once it has finished.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    co_return co_await answer;
}

QCoro::Task<bool> DesktopDeviceAuth::authenticate(AuthRequest request) {
    // Throwing keeps "cannot ask" apart from false, which means cancelled or out of attempts.
    if (!prompt_ || !PamPasswordCheck(config_).available(user_)) {
        throw UnsupportedError(QStringLiteral("This computer offers no unlock by login password"));
    }
    // Copies: the service may be replaced while a prompt is open.
    const PasswordPrompt prompt = prompt_;
    const PamConfig config = config_;
    const QString user = user_;
    // With kAttempts at 3, retry is false for attempt 0 and true for 1 and 2; a third wrong
    // password ends in false.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::optional<QString> password = co_await prompt(request.reason, attempt > 0);
        if (!password) co_return false;
        if (co_await verifyOffThread(config, user, *password)) co_return true;
    }
    co_return false;
}

}  // namespace platform
