#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include "core/firestore/fs_user.h"

namespace platform {
class PreferencesStore;
}
class NotificationsService;
class UsersRepo;

// The steps every sign-in screen ends with once the authentication service has signed the
// user in: the local flag that someone was signed in, the user's record created or
// refreshed, push set up, and the first route for that record.
class SignInSteps final {
public:
    SignInSteps();

    // Writes true to "zelqo.was.signed.in".
    [[nodiscard]] QCoro::Task<> markWasSignedIn() const;
    // The signed-in user's record, created when missing.
    [[nodiscard]] QCoro::Task<FsUser> upsertUser() const;
    // Push set-up for the signed-in user; not awaited.
    void startNotifications() const;
    // The route for the record: profile setup, home or the verification gate.
    [[nodiscard]] static QString routeFor(const FsUser& user);

private:
    platform::PreferencesStore& prefs_;
    UsersRepo& users_;
    NotificationsService& notifications_;
};
