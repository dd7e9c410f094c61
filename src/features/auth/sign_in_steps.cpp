/*
 * Hands the steps after authentication to the preferences, the users repository and the
 * notifications service, holding just references to them, so copies passed by value into
 * coroutines work on the same three objects.
 */
#include "features/auth/sign_in_steps.h"

#include "base/async.h"
#include "core/firestore/users_repo.h"
#include "core/navigation/app_routes.h"
#include "core/notifications/notifications_service.h"
#include "platform/preferences_store.h"

SignInSteps::SignInSteps()
    : prefs_(platform::PreferencesStore::instance()),
      users_(UsersRepo::instance()),
      notifications_(NotificationsService::instance()) {}

QCoro::Task<> SignInSteps::markWasSignedIn() const {
    return prefs_.setBool(QString::fromLatin1(UsersRepo::kWasSignedInKey), true);
}

QCoro::Task<FsUser> SignInSteps::upsertUser() const {
    return users_.upsertOnSignIn();
}

void SignInSteps::startNotifications() const {
    // Detached, so slow or failing push set-up does not hold up the sign-in.
    base::runDetached(notifications_.initForSignedInUser(), QStringLiteral("[fcm] "));
}

QString SignInSteps::routeFor(const FsUser& user) {
    return AppRoutes::afterAuth(AuthRouteFacts{user.needsProfileSetup(), user.verified});
}
