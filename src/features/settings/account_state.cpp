/*
 * Merges two live streams, the sign-in and my user document, into one shown number and the privacy
 * modes. onSignIn() and onDocument() each remember the last number of their own source, and the
 * source whose number changed last decides shown_.
 */
#include "features/settings/account_state.h"

#include "backend/auth.h"
#include "backend/backend.h"
#include "base/errors.h"
#include "base/log.h"
#include "core/firestore/users_repo.h"
#include "core/preferences/app_prefs.h"

namespace {

const QString kNoNumber = QStringLiteral("—");

}  // namespace

AccountState::AccountState(QObject* parent) : QObject(parent) {
    auth_ = backend::Backend::instance().auth().authStateChanges().listen(
        [this](const std::optional<backend::AuthUser>& user) {
            onSignIn(user ? std::optional<QString>(user->phoneNumber) : std::nullopt);
        },
        [](const std::exception_ptr&) {});
    me_ = UsersRepo::instance().watchMe().listen(
        [this](const std::optional<FsUser>& me) { onDocument(me); },
        [](const std::exception_ptr& e) {
            base::log(QStringLiteral("[account] my document: ") + base::errorText(e));
        });
}

QString AccountState::number() const {
    return shown_.isEmpty() ? kNoNumber : shown_;
}

QString AccountState::lastSeenMode() const {
    return privacy_ ? privacy_->lastSeenMode() : AppPrefs::instance().lastSeenPrivacy();
}

QString AccountState::statusMode() const {
    return privacy_ ? privacy_->statusMode() : AppPrefs::instance().statusPrivacy();
}

void AccountState::onSignIn(const std::optional<QString>& number) {
    // A repeated event with the same number must not put the sign-in's number back over a newer
    // one from the document.
    if (number == signInNumber_) return;
    signInNumber_ = number;
    if (!number) {
        documentNumber_.reset();
        privacy_.reset();
    }
    shown_ = number.value_or(QString());
    emit changed();
}

void AccountState::onDocument(const std::optional<FsUser>& me) {
    if (me) privacy_ = me->privacy;
    // An account signed in without a number keeps "—": its document may hold a number
    // typed at sign-up that nobody verified.
    std::optional<QString> number;
    if (me && signInNumber_ && !signInNumber_->isEmpty() && me->phoneE164.startsWith(u'+'))
        number = me->phoneE164;
    // Compared with the document's previous number, not with shown_. If both sources hold A and a
    // change made here shows B, a document that still says A leaves B in place.
    if (number && number != documentNumber_) shown_ = *number;
    documentNumber_ = number;
    emit changed();
}
