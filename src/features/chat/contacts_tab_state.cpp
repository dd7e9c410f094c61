/*
 * Runs one contact lookup at a time: pickContact() clears the last result and starts pick(), which
 * asks the picker for a contact, normalizes its first number and searches the users by it. The
 * outcome lands in the optional fields, and changed() tells the view to read them again. invite()
 * works on the number that such a lookup left behind.
 */
#include "features/chat/contacts_tab_state.h"

#include <QPointer>

#include "backend/deployment.h"
#include "base/async.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/firestore/users_repo.h"
#include "core/phone/phone_normalizer.h"
#include "features/chat/find_user_texts.h"
#include "platform/contacts_provider.h"

ContactsTabState::ContactsTabState(QObject* parent)
    : QObject(parent),
      users_(UsersRepo::instance()),
      contacts_(platform::ContactsProvider::instance()) {}

void ContactsTabState::pickContact() {
    if (busy_) return;
    busy_ = true;
    found_.reset();
    number_.reset();
    contactName_.reset();
    message_.reset();
    emit changed();
    base::runDetached(pick(), QStringLiteral("[find-user] "));
}

QCoro::Task<> ContactsTabState::pick() {
    // The object may be destroyed while a call is awaited, so the repositories are held in locals
    // and self is tested before a member is touched.
    QPointer<ContactsTabState> self(this);
    UsersRepo* users = &users_;
    platform::ContactsProvider* contacts = &contacts_;
    try {
        const std::optional<platform::DeviceContact> contact = co_await contacts->pickContact();
        if (!self) co_return;
        // No contact means nothing was picked: the fields stay as pickContact() cleared them.
        if (!contact) {
            busy_ = false;
            emit changed();
            co_return;
        }
        // number_ stays empty here, so the view shows a plain error and invite() does nothing.
        if (contact->phones.isEmpty()) {
            busy_ = false;
            contactName_ = contact->displayName;
            message_ = QStringLiteral("No phone number on this contact");
            emit changed();
            co_return;
        }
        const QString number = co_await PhoneNormalizer::normalize(contact->phones.first());
        const std::optional<FsUser> user = co_await users->fetchByPhoneE164(number);
        if (!self) co_return;
        busy_ = false;
        number_ = number;
        contactName_ = contact->displayName;
        found_ = user;
        if (!user) message_ = number + QStringLiteral(" isn't on Zelqo yet");
        emit changed();
    } catch (const std::exception& e) {
        if (!self) co_return;
        busy_ = false;
        message_ = failureWords(e);
        emit changed();
    }
}

void ContactsTabState::invite() {
    if (!number_) return;
    base::runDetached(sendInvite(*number_, contactName_.value_or(QString())),
                      QStringLiteral("[find-user] "));
}

// Both strings are taken by value, so a new pick that resets the fields cannot change them during
// the wait.
QCoro::Task<> ContactsTabState::sendInvite(QString number, QString name) {
    QPointer<ContactsTabState> self(this);
    const QString text =
        find_user::contactInviteText(name, backend::Deployment::instance().installPageUrl());
    const bool opened = co_await find_user::openSmsInvite(number, text);
    if (self && !opened) emit notice(find_user::smsUnavailableText());
}
