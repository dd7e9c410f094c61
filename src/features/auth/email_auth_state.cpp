/*
 * Holds the mode, the country, the inline error and the busy flag of the e-mail sign-in page, and
 * runs its two requests. Input is checked at once; only then is busy_ set and a detached coroutine
 * started, which ends in goRoute, an error or a snack bar. Both requests share busy_, so one of
 * them at most is under way. The screen may close while a coroutine waits, so each checks a
 * QPointer to this object before touching it again.
 */
#include "features/auth/email_auth_state.h"

#include <QPointer>

#include "backend/auth.h"
#include "backend/backend.h"
#include "base/async.h"
#include "base/errors.h"
#include "base/log.h"
#include "core/errors/failure_text.h"
#include "core/firestore/users_repo.h"
#include "core/phone/phone_normalizer.h"
#include "features/auth/phone_input_state.h"

namespace {

// Counted on the untrimmed password, spaces included: 5 characters are refused, 6 pass. The
// message in submit repeats the number and has to change with it.
constexpr int kShortestPassword = 6;
constexpr int kShortestPhone = 6;

}  // namespace

EmailAuthScreenState::EmailAuthScreenState(QObject* parent)
    : QObject(parent),
      auth_(backend::Backend::instance().auth()),
      country_(PhoneInputScreenState::defaultCountry()) {}

// An error from the other mode would no longer fit, so it is dropped; the country stays.
void EmailAuthScreenState::toggleMode() {
    signUp_ = !signUp_;
    error_.reset();
    emit changed();
}

void EmailAuthScreenState::toggleShowPassword() {
    showPassword_ = !showPassword_;
    emit changed();
}

void EmailAuthScreenState::setCountry(const ui::Country& country) {
    country_ = country;
    emit changed();
}

// Leaves busy_ alone. A caller that has set it must clear it first, so that the one changed signal
// shows the error and frees the buttons together.
void EmailAuthScreenState::fail(const QString& text) {
    error_ = text;
    emit changed();
}

void EmailAuthScreenState::submit(const QString& email, const QString& password,
                                  const QString& phone) {
    // Enter in the password field while the first request runs sends nothing twice.
    if (busy_) return;
    const QString address = email.trimmed();
    const QString digits = phone.trimmed();
    // A rough check only; an address that passes can still come back from the backend as
    // invalid-email.
    if (address.isEmpty() || !address.contains(u'@'))
        return fail(QStringLiteral("Enter a valid email"));
    if (password.size() < kShortestPassword)
        return fail(QStringLiteral("Password must be at least 6 characters"));
    if (signUp_ && digits.size() < kShortestPhone)
        return fail(QStringLiteral("Enter your phone number — colleagues use it to find you"));
    // Set before the coroutine is called, because a QCoro task runs at once up to its first
    // suspension and may already clear the flag on a failure.
    busy_ = true;
    error_.reset();
    emit changed();
    const QString phoneE164 =
        signUp_ ? PhoneNormalizer::withDialCode(digits, country_.dialCode) : QString();
    base::runDetached(runSubmit(address, password, phoneE164, signUp_),
                      QStringLiteral("[email-auth] "));
}

// The strings are taken by value, since the caller's are gone once the coroutine suspends. The
// order counts: the backend session comes first, then upsertUser, whose result decides the route,
// and the phone number is recorded only for a new account.
QCoro::Task<> EmailAuthScreenState::runSubmit(QString email, QString password, QString phoneE164,
                                              bool signUp) {
    QPointer<EmailAuthScreenState> self(this);
    // Taken into locals before the first co_await, so that the steps can run to their end without
    // reading members of an object that may be gone.
    backend::Auth* auth = &auth_;
    UsersRepo* users = &UsersRepo::instance();
    const SignInSteps steps = steps_;
    try {
        if (signUp) {
            co_await auth->createUserWithEmailAndPassword(email, password);
        } else {
            co_await auth->signInWithEmailAndPassword(email, password);
        }
        const FsUser user = co_await steps.upsertUser();
        if (signUp) co_await users->recordEmailSignUp(phoneE164);
        steps.startNotifications();
        // busy_ stays set on success, so no second request can start while the screen is being
        // left.
        if (self) emit goRoute(SignInSteps::routeFor(user));
    } catch (const backend::AuthError& e) {
        if (!self) co_return;
        busy_ = false;
        fail(humanError(e));
    } catch (const std::exception& e) {
        if (!self) co_return;
        busy_ = false;
        fail(failureWords(e));
    }
}

// Needs only a non-empty address, and the missing one is reported in the inline error box; the
// outcome of the request itself goes to a snack bar.
void EmailAuthScreenState::forgotPassword(const QString& email) {
    if (busy_) return;
    const QString address = email.trimmed();
    if (address.isEmpty())
        return fail(QStringLiteral("Enter your email first, then tap \"Forgot password\""));
    busy_ = true;
    emit changed();
    base::runDetached(runReset(address), QStringLiteral("[email-auth] "));
}

QCoro::Task<> EmailAuthScreenState::runReset(QString email) {
    QPointer<EmailAuthScreenState> self(this);
    backend::Auth* auth = &auth_;
    try {
        co_await auth->sendPasswordResetEmail(email);
        if (!self) co_return;
        busy_ = false;
        emit changed();
        emit snackBar(QStringLiteral("Reset link sent to ") + email +
                      QStringLiteral(" — check your inbox."));
    } catch (const backend::AuthError& e) {
        if (!self) co_return;
        busy_ = false;
        emit changed();
        emit snackBar(humanError(e));
    } catch (const std::exception& e) {
        // Logged before the check of self, so the failure is recorded even if the screen has
        // closed.
        base::log(QStringLiteral("[email-auth] reset mail failed: ") + base::errorText(e));
        if (!self) co_return;
        busy_ = false;
        emit changed();
    }
}

QString EmailAuthScreenState::humanError(const backend::AuthError& error) {
    const QString& code = error.code();
    // Three codes share one sentence, which does not say whether the address or the password was
    // wrong.
    if (code == QLatin1String("invalid-credential") || code == QLatin1String("wrong-password") ||
        code == QLatin1String("user-not-found"))
        return QStringLiteral(
            "Wrong email or password. Tap \"Forgot password\" if you don't remember it.");
    if (code == QLatin1String("email-already-in-use"))
        return QStringLiteral("An account with this email already exists. Switch to Sign in.");
    if (code == QLatin1String("weak-password"))
        return QStringLiteral("Password is too weak (minimum 6 characters).");
    if (code == QLatin1String("invalid-email"))
        return QStringLiteral("That email format looks wrong.");
    if (code == QLatin1String("operation-not-allowed"))
        return QStringLiteral(
            "Email sign-in isn't enabled in Firebase Console yet. Toggle it on under Auth → "
            "Sign-in method → Email/Password.");
    if (code == QLatin1String("too-many-requests"))
        return QStringLiteral("Too many attempts. Wait a minute and try again.");
    if (code == QLatin1String("network-request-failed"))
        return QStringLiteral("No internet — check Wi-Fi / cellular.");
    // Codes not listed above fall back to the backend's own text, and without one to the bare
    // code: "user-disabled" gives "Sign-in failed (user-disabled)."
    if (!error.text().isEmpty()) return error.text();
    return QStringLiteral("Sign-in failed (") + code + QStringLiteral(").");
}
