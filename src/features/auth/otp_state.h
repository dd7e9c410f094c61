#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <optional>

#include "base/timer.h"
#include "features/auth/sign_in_steps.h"

namespace backend {
class Auth;
class AuthError;
struct PhoneCredential;
}  // namespace backend

// The one-time-code screen without widgets: the typed code, the 30 s resend countdown on
// the environment's clock, the sign-in with the code and the resend. Owned by the screen;
// its end stops the countdown, and answers that arrive afterwards change nothing.
class OtpScreenState final : public QObject {
    Q_OBJECT
public:
    static constexpr int kCodeLength = 6;
    static constexpr int kResendSeconds = 30;

    OtpScreenState(QString phoneE164, QString verificationId, std::optional<qint64> resendToken,
                   QObject* parent = nullptr);

    // Starts the countdown; the fixed code of a built-in test account, when the number is one,
    // for the screen to type in after its first frame.
    [[nodiscard]] std::optional<QString> open();

    // The code field changed; six characters start the verification.
    void setCode(const QString& code);
    [[nodiscard]] const QString& code() const { return code_; }

    // Signs in with the code; ignored while a verification runs.
    void verify();
    // Asks for a new code; only once the countdown is over and no resend runs.
    void resend();

    [[nodiscard]] const QString& phoneE164() const { return phoneE164_; }
    [[nodiscard]] const QString& verificationId() const { return verificationId_; }
    [[nodiscard]] std::optional<qint64> resendToken() const { return resendToken_; }
    [[nodiscard]] int secondsLeft() const { return secondsLeft_; }
    [[nodiscard]] bool verifying() const { return verifying_; }
    [[nodiscard]] bool resending() const { return resending_; }
    [[nodiscard]] bool canResend() const { return secondsLeft_ < 1 && !resending_; }

    [[nodiscard]] static QString friendlyAuthError(const backend::AuthError& error);

signals:
    void changed();
    void snackBar(const QString& text);
    // Signed in: replace the sign-in screens with this route.
    void goRoute(const QString& path);

private:
    void startResendTimer();
    void tick();
    QCoro::Task<> runVerify(QString code);
    QCoro::Task<> runResend();

    backend::Auth& auth_;
    SignInSteps steps_;
    const QString phoneE164_;
    QString verificationId_;
    std::optional<qint64> resendToken_;
    QString code_;
    int secondsLeft_ = kResendSeconds;
    base::Timer countdown_;
    bool verifying_ = false;
    bool resending_ = false;
};
