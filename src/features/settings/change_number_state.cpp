/*
 * Runs the change of number in two steps: sendCode() asks for an SMS, and verifyCode() builds a
 * credential from the code and applies it. The platform can also deliver a finished credential by
 * itself, which skips the typing and joins at applyCredential(). One busy flag covers both steps,
 * and failures end in fail(), which clears it and shows a text.
 */
#include "features/settings/change_number_state.h"

#include <QPointer>

#include "backend/backend.h"
#include "base/async.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/firestore/users_repo.h"
#include "core/phone/phone_normalizer.h"
#include "features/settings/settings_texts.h"

namespace {

const QString kStateTag = QStringLiteral("[change number] ");

// Counts digits only, so spaces don't help a short number over the limit: "98 76 5" has 5.
qsizetype digitCount(const QString& text) {
    return std::count_if(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

}  // namespace

ChangeNumberState::ChangeNumberState(QObject* parent)
    : QObject(parent),
      auth_(backend::Backend::instance().auth()),
      country_(ui::Countries::byIsoCode(u"IN").value_or(
          ui::Country{QStringLiteral("India"), QStringLiteral("IN"), QStringLiteral("91")})) {}

ChangeNumberState::~ChangeNumberState() = default;

void ChangeNumberState::setCountry(const ui::Country& country) {
    if (codeSent()) return;
    country_ = country;
    emit changed();
}

void ChangeNumberState::setNumberText(const QString& text) {
    // No change is emitted, since the text comes from the field that already shows it.
    if (!codeSent()) number_ = text;
}

void ChangeNumberState::setCodeText(const QString& text) {
    code_ = text;
}

QString ChangeNumberState::e164() const {
    // Once a code is out, the number it was sent to wins over the field, for a resend as well as
    // for the record made at the end.
    if (frozen_) return *frozen_;
    return PhoneNormalizer::withDialCode(number_.trimmed(), country_.dialCode);
}

void ChangeNumberState::fail(const QString& text) {
    busy_ = false;
    message_ = text;
    emit changed();
}

QCoro::Task<> ChangeNumberState::sendCode() {
    if (busy_) co_return;
    if (digitCount(number_.trimmed()) < 6) {
        message_ = QStringLiteral("Enter a valid phone number");
        emit changed();
        co_return;
    }
    QPointer<ChangeNumberState> self(this);
    // Taken before the wait, because the field can still be edited until the code is out; the
    // callbacks fix this value, not the later text.
    const QString number = e164();
    busy_ = true;
    message_.clear();
    emit changed();
    backend::PhoneVerificationCallbacks callbacks;
    callbacks.codeSent = [self, number](const QString& id, std::optional<int>) {
        if (!self) return;
        self->frozen_ = number;
        self->onCodeSent(id);
    };
    callbacks.verificationFailed = [self](const backend::AuthError& error) {
        if (self) self->onFailed(error);
    };
    callbacks.verificationCompleted = [self, number](const backend::PhoneCredential& credential) {
        if (!self) return;
        // Set before applying, because applyCredential() takes the number to record from e164().
        self->frozen_ = number;
        base::runDetached(self->applyCredential(credential), kStateTag + QStringLiteral("auto"));
    };
    callbacks.codeAutoRetrievalTimeout = [](const QString&) {};
    try {
        co_await auth_.verifyPhoneNumber(number, callbacks, std::nullopt, kAutoRetrieval);
    } catch (const std::exception& e) {
        // Only a thrown error is handled here. Otherwise busy_ stays set after the call until one
        // of the callbacks settles it.
        if (self) fail(base::errorText(e));
    }
}

void ChangeNumberState::onCodeSent(const QString& verificationId) {
    // A resend replaces the earlier id, so the typed code is then checked against the latest
    // message.
    verificationId_ = verificationId;
    busy_ = false;
    startTimer();
    emit changed();
}

void ChangeNumberState::onFailed(const backend::AuthError& error) {
    fail(error.text().isEmpty()
             ? QStringLiteral("Verification failed (") + error.code() + QStringLiteral(").")
             : error.text());
}

void ChangeNumberState::startTimer() {
    // Stops a countdown that may still be running, so that two can't lower the same counter.
    countdown_.stop();
    secondsLeft_ = kResendSeconds;
    countdown_.start(
        base::Millis(1000), [this] { tick(); }, true);
}

void ChangeNumberState::tick() {
    --secondsLeft_;
    if (secondsLeft_ < 1) {
        secondsLeft_ = 0;
        countdown_.stop();
    }
    emit changed();
}

QCoro::Task<> ChangeNumberState::verifyCode() {
    if (!verificationId_ || busy_) co_return;
    const QString code = code_.trimmed();
    if (code.size() != 6) {
        message_ = QStringLiteral("Enter all 6 digits");
        emit changed();
        co_return;
    }
    busy_ = true;
    message_.clear();
    emit changed();
    const backend::PhoneCredential credential{*verificationId_, code};
    co_await applyCredential(credential);
}

// The credential is taken by value because it has to outlive the waits below.
QCoro::Task<> ChangeNumberState::applyCredential(backend::PhoneCredential credential) {
    QPointer<ChangeNumberState> self(this);
    const QString number = e164();
    try {
        const std::optional<backend::AuthUser> user = auth_.currentUser();
        // Thrown inside the try so that it is reported like any other failure.
        if (!user) throw base::StateError(QStringLiteral("Not signed in"));
        co_await auth_.updatePhoneNumber(credential);
        co_await UsersRepo::instance().recordPhoneChange(number);
        // Checked only after both calls: if the page closes once the sign-in number has changed,
        // the profile still gets the new number recorded.
        if (!self) co_return;
        emit numberChanged(number);
    } catch (const backend::AuthError& e) {
        if (self) fail(settings_texts::numberChangeFailure(e.code(), e.text()));
    } catch (const std::exception& e) {
        if (self) fail(failureWords(e));
    }
}
