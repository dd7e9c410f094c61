/*
 * Turns a typed national number and the chosen country into a request for an SMS code.
 * continueWith() checks the length, sets the busy flag and starts request(), whose outcome comes
 * through callbacks: a sent code pushes the code screen, an error clears the flag and shows a
 * message, and an automatic sign-in leaves for the route of the member. A request that throws ends
 * like an error.
 */
#include "features/auth/phone_input_state.h"

#include <QPointer>
#include <QVariantMap>

#include "backend/auth.h"
#include "backend/backend.h"
#include "base/async.h"
#include "core/errors/failure_text.h"
#include "core/navigation/route_paths.h"
#include "core/phone/phone_normalizer.h"
#include "features/auth/otp_route_args.h"
#include "features/auth/phone_sign_in.h"

namespace {

// Counts the national number after trimming, without the dial code: "12345" is turned down,
// "123456" is sent.
constexpr int kShortestNumber = 6;

}  // namespace

PhoneInputScreenState::PhoneInputScreenState(QObject* parent)
    : QObject(parent), auth_(backend::Backend::instance().auth()), country_(defaultCountry()) {}

ui::Country PhoneInputScreenState::defaultCountry() {
    // The spelled-out entry steps in when the country table has no match, so the state starts with
    // a usable dial code either way.
    return ui::Countries::byIsoCode(u"IN").value_or(
        ui::Country{QStringLiteral("India"), QStringLiteral("IN"), QStringLiteral("91")});
}

void PhoneInputScreenState::setCountry(const ui::Country& country) {
    country_ = country;
    emit changed();
}

void PhoneInputScreenState::continueWith(const QString& typed) {
    if (busy_) return;
    const QString digits = typed.trimmed();
    if (digits.size() < kShortestNumber) {
        emit snackBar(QStringLiteral("Enter a valid phone number"));
        return;
    }
    // Set before the coroutine starts, so a second Enter finds the flag even if the request has
    // not answered yet.
    busy_ = true;
    emit changed();
    // The full number is put together here, once. A country picked while the request runs counts
    // for the next request, not for this one.
    base::runDetached(request(PhoneNormalizer::withDialCode(digits, country_.dialCode)),
                      QStringLiteral("[phone] "));
}

QCoro::Task<> PhoneInputScreenState::request(QString phoneE164) {
    QPointer<PhoneInputScreenState> self(this);
    backend::Auth* auth = &auth_;
    // The success callback holds its own copy of the number, so the code screen is given the one
    // that was asked for, whatever the member has changed since.
    const backend::PhoneVerificationCallbacks callbacks = PhoneSignIn::callbacks(
        this, auth_, steps_,
        [this, phoneE164](const QString& verificationId, std::optional<int> resendToken) {
            // Cleared before the push, because this screen lives on under the code screen and must
            // take another number when the member returns.
            busy_ = false;
            emit changed();
            OtpRouteArgs otp{phoneE164, verificationId};
            // Left empty when the service gives no token; toExtra() then omits the key.
            if (resendToken) otp.resendToken = *resendToken;
            emit pushRoute(route_paths::kOtp, otp.toExtra());
        },
        [this](const backend::AuthError& error) {
            busy_ = false;
            emit changed();
            emit snackBar(friendlyAuthError(error));
        },
        [this](const QString& route) { emit goRoute(route); },
        QStringLiteral("[phone] automatic sign-in "));
    try {
        co_await auth->verifyPhoneNumber(phoneE164, callbacks);
    } catch (const std::exception& e) {
        // Unlike the callbacks, this handler has no guard around it and must check for itself that
        // the state still exists.
        if (!self) co_return;
        busy_ = false;
        emit changed();
        emit snackBar(failureText(FailedAction::SendCode, e));
    }
}

QString PhoneInputScreenState::friendlyAuthError(const backend::AuthError& error) {
    const QString& code = error.code();
    if (code == QLatin1String("invalid-phone-number"))
        return QStringLiteral("That phone number isn't valid. Check the country code and number.");
    if (code == QLatin1String("too-many-requests"))
        return QStringLiteral(
            "Too many sign-in attempts on this number. Please wait an hour and try again, or "
            "contact support if it's urgent.");
    if (code == QLatin1String("operation-not-allowed"))
        return QStringLiteral(
            "Phone sign-in isn't enabled in Firebase yet. Enable it in the console.");
    if (code == QLatin1String("quota-exceeded"))
        return QStringLiteral("SMS quota exceeded for this Firebase project. Try again later.");
    if (code == QLatin1String("network-request-failed"))
        return QStringLiteral("No internet connection. Check Wi-Fi/cellular.");
    // Codes without a wording of their own show the service's text, and an empty text falls back
    // to the bare code in brackets.
    if (!error.text().isEmpty()) return error.text();
    return QStringLiteral("Verification failed (") + code + QStringLiteral(").");
}
