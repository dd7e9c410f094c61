/*
 * Answers questions about the status audience, phone numbers and contact names from the
 * preferences, the users repository and the contact book.
 */
#include "core/firestore/status_sources_default.h"

#include "core/contacts/contact_book.h"
#include "core/firestore/users_repo.h"
#include "core/preferences/app_prefs.h"

DefaultStatusSources::DefaultStatusSources()
    : prefs_(AppPrefs::instance()),
      users_(UsersRepo::instance()),
      contacts_(ContactBook::instance()) {}

// Read from the preferences at each call, so a changed choice counts from the next one.
StatusAudience DefaultStatusSources::audience() const {
    StatusAudience a;
    a.mode = prefs_.statusPrivacy();
    a.except = prefs_.statusPrivacyExcept();
    a.only = prefs_.statusPrivacyOnly();
    return a;
}

QCoro::Task<std::optional<QString>> DefaultStatusSources::phoneOf(QString uid) {
    const std::optional<FsUser> user = co_await users_.fetchById(uid);
    // An unknown user and one without a number look the same to the caller.
    if (!user || user->phoneE164.isEmpty()) co_return std::nullopt;
    co_return user->phoneE164;
}

std::optional<QString> DefaultStatusSources::nameFor(const QString& phone) const {
    return contacts_.nameFor(phone);
}
