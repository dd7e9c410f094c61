/*
 * Keeps the country and typed digits, looks the resulting number up on request and offers an SMS
 * invite for the number last searched. lookupNow resets the result, marks the state busy and
 * starts a detached lookup, which publishes its outcome through changed() only while it is still
 * the newest.
 */
#include "features/chat/phone_tab_state.h"

#include <QPointer>

#include "backend/deployment.h"
#include "base/async.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/firestore/users_repo.h"
#include "features/chat/find_user_texts.h"

PhoneTabState::PhoneTabState(QObject* parent)
    : QObject(parent),
      users_(UsersRepo::instance()),
      country_(ui::Country{QStringLiteral("India"), QStringLiteral("IN"), QStringLiteral("91")}) {}

QString PhoneTabState::digitsOf(const QString& text) {
    QString out;
    for (const QChar ch : text) {
        // Only ASCII digits pass: "+91 98-76" becomes "919876", and digits of other scripts are
        // dropped.
        if (ch >= u'0' && ch <= u'9') out.append(ch);
    }
    return out;
}

void PhoneTabState::setCountry(const ui::Country& country) {
    country_ = country;
    emit changed();
}

void PhoneTabState::setText(const QString& text) {
    digits_ = digitsOf(text);
}

void PhoneTabState::lookupNow() {
    // With too few digits nothing is touched, so an earlier result stays.
    if (digits_.size() < kMinDigits) return;
    const QString number = find_user::e164(country_.dialCode, digits_);
    const quint64 generation = ++generation_;
    busy_ = true;
    found_.reset();
    message_.reset();
    // Kept apart from the typed digits, so an invite goes to the number searched even after the
    // field was edited.
    searched_ = number;
    emit changed();
    base::runDetached(lookup(number, generation), QStringLiteral("[find-user] "));
}

QCoro::Task<> PhoneTabState::lookup(QString number, quint64 generation) {
    QPointer<PhoneTabState> self(this);
    UsersRepo* users = &users_;
    std::optional<FsUser> user;
    std::optional<QString> message;
    try {
        user = co_await users->fetchByPhoneE164(number);
        if (!user) {
            message = QStringLiteral("No Zelqo user with ") + number +
                      QStringLiteral(". They haven't installed the app yet.");
        }
    } catch (const std::exception& e) {
        message = failureWords(e);
    }
    // The pointer comes first, since generation_ is a member. An outdated lookup leaves busy_
    // alone too: the newer one is still running and clears it.
    if (!self || generation != generation_) co_return;
    busy_ = false;
    found_ = user;
    message_ = message;
    emit changed();
}

void PhoneTabState::invite() {
    if (!searched_) return;
    base::runDetached(sendInvite(*searched_), QStringLiteral("[find-user] "));
}

QCoro::Task<> PhoneTabState::sendInvite(QString number) {
    QPointer<PhoneTabState> self(this);
    const QString text =
        find_user::phoneInviteText(backend::Deployment::instance().installPageUrl());
    const bool opened = co_await find_user::openSmsInvite(number, text);
    // The wait may outlast the tab, and only the notice needs it alive.
    if (self && !opened) emit notice(find_user::smsUnavailableText());
}
