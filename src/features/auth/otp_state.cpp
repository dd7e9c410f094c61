/*
 * Runs the code step as a small state machine: a countdown, one verification at a time and one
 * resend at a time. Public calls check and set a flag, emit changed() and start a detached
 * coroutine, which clears the flag again on failure and reports through snackBar(), or emits
 * goRoute() after a sign-in. A resend replaces the verification id and the token that later
 * attempts use, and starts the countdown anew. After a wait the coroutines check a QPointer before
 * they touch members.
 */
#include "features/auth/otp_state.h"

#include <QPointer>

#include "backend/auth.h"
#include "backend/backend.h"
#include "base/async.h"
#include "core/errors/failure_text.h"
#include "core/preferences/test_accounts.h"
#include "features/auth/phone_sign_in.h"

namespace {

constexpr base::Millis kTick{1000};
constexpr base::Millis kAutoRetrieval{60000};

}  // namespace

OtpScreenState::OtpScreenState(QString phoneE164, QString verificationId,
                               std::optional<qint64> resendToken, QObject* parent)
    : QObject(parent),
      auth_(backend::Backend::instance().auth()),
      phoneE164_(std::move(phoneE164)),
      verificationId_(std::move(verificationId)),
      resendToken_(resendToken) {}

std::optional<QString> OtpScreenState::open() {
    startResendTimer();
    return testCodeFor(phoneE164_);
}

void OtpScreenState::startResendTimer() {
    // Setting the seconds first closes canResend() at once. From 30 the first tick gives 29, and
    // the thirtieth gives 0.
    secondsLeft_ = kResendSeconds;
    countdown_.stop();
    countdown_.start(
        kTick, [this] { tick(); }, true);
    emit changed();
}

void OtpScreenState::tick() {
    --secondsLeft_;
    // The countdown ends itself here; without the stop the seconds would run on below zero.
    if (secondsLeft_ < 1) countdown_.stop();
    emit changed();
}

void OtpScreenState::setCode(const QString& code) {
    // The same text again must not start a second attempt. After a wrong code, deleting a digit
    // changes code_, so typing that digit again does start one.
    if (code_ == code) return;
    code_ = code;
    emit changed();
    if (code_.size() == kCodeLength) verify();
}

void OtpScreenState::verify() {
    // A second Enter, or the sixth digit typed while the first try runs, starts nothing.
    if (verifying_) return;
    // setCode() counts the untrimmed text, so five digits and a space get this far and are turned
    // down here with the message.
    const QString code = code_.trimmed();
    if (code.size() != kCodeLength) {
        emit snackBar(QStringLiteral("Enter all 6 digits"));
        return;
    }
    verifying_ = true;
    emit changed();
    // The coroutine takes the code by value, since the local string is gone when this method
    // returns.
    base::runDetached(runVerify(code), QStringLiteral("[otp] "));
}

QCoro::Task<> OtpScreenState::runVerify(QString code) {
    QPointer<OtpScreenState> self(this);
    backend::Auth* auth = &auth_;
    // Local copies, because the object and its members may be gone when the coroutine resumes.
    const SignInSteps steps = steps_;
    // Built before the co_await: a braced temporary inside it is destroyed twice by this compiler.
    const backend::PhoneCredential credential{verificationId_, code};
    try {
        const QString route = co_await PhoneSignIn::complete(auth, steps, credential);
        // On success verifying_ stays true, so a further Enter starts nothing while the route
        // changes.
        if (self) emit goRoute(route);
    } catch (const backend::AuthError& e) {
        // The screen was closed during the wait: touching a member or emitting from here would use
        // a destroyed object.
        if (!self) co_return;
        verifying_ = false;
        emit changed();
        emit snackBar(friendlyAuthError(e));
    } catch (const std::exception& e) {
        if (!self) co_return;
        verifying_ = false;
        emit changed();
        emit snackBar(failureText(FailedAction::VerifyCode, e));
    }
}

void OtpScreenState::resend() {
    if (!canResend()) return;
    resending_ = true;
    emit changed();
    base::runDetached(runResend(), QStringLiteral("[otp] "));
}

QCoro::Task<> OtpScreenState::runResend() {
    QPointer<OtpScreenState> self(this);
    backend::Auth* auth = &auth_;
    // The lambdas may capture this because PhoneSignIn::callbacks() wraps them in a guard on the
    // owner passed first.
    const backend::PhoneVerificationCallbacks callbacks = PhoneSignIn::callbacks(
        this, auth_, steps_,
        [this](const QString& verificationId, std::optional<int> resendToken) {
            // Codes typed from now on are checked against the new verification; the old id is not
            // kept.
            verificationId_ = verificationId;
            // An answer without a token clears the old one rather than leaving it for the next
            // resend.
            resendToken_ = resendToken ? std::optional<qint64>(*resendToken) : std::nullopt;
            // No changed() here: with zero seconds left the button would show for a moment.
            // startResendTimer() emits it once the seconds are back at 30.
            resending_ = false;
            startResendTimer();
            emit snackBar(QStringLiteral("New code sent"));
        },
        [this](const backend::AuthError& error) {
            resending_ = false;
            emit changed();
            emit snackBar(friendlyAuthError(error));
        },
        [this](const QString& route) { emit goRoute(route); },
        QStringLiteral("[otp] automatic sign-in "));
    // Stays empty when neither the route nor an earlier resend brought a token; the request then
    // goes out without one.
    std::optional<int> token;
    if (resendToken_) token = int(*resendToken_);
    try {
        co_await auth->verifyPhoneNumber(phoneE164_, callbacks, token, kAutoRetrieval);
    } catch (const std::exception& e) {
        if (!self) co_return;
        resending_ = false;
        emit changed();
        emit snackBar(failureText(FailedAction::ResendCode, e));
    }
}

QString OtpScreenState::friendlyAuthError(const backend::AuthError& error) {
    const QString& code = error.code();
    if (code == QLatin1String("invalid-verification-code"))
        return QStringLiteral("That code isn't right. Try again.");
    if (code == QLatin1String("invalid-verification-id"))
        return QStringLiteral("This verification has expired. Tap Resend.");
    if (code == QLatin1String("session-expired"))
        return QStringLiteral("The code timed out. Tap Resend.");
    if (code == QLatin1String("too-many-requests"))
        return QStringLiteral("Too many sign-in attempts. Please wait an hour and try again.");
    if (code == QLatin1String("network-request-failed"))
        return QStringLiteral("No internet connection.");
    // For other codes the service's own text comes first. With an empty text and the code
    // "internal-error" the member reads "Verification failed (internal-error)."
    if (!error.text().isEmpty()) return error.text();
    return QStringLiteral("Verification failed (") + code + QStringLiteral(").");
}
