/*
 * Ends a session in two ways, with the clean-up around each backend call. Both coroutines first do
 * the work that concerns the signed-in user, but signOut() swallows a failure there while
 * deleteAccount() lets it through to the caller, before anything is deleted.
 */
#include "features/settings/account_actions.h"

#include "backend/auth.h"
#include "backend/backend.h"
#include "core/devices/unlink_notice.h"
#include "core/firestore/users_repo.h"
#include "core/notifications/notifications_service.h"

namespace account_actions {

QCoro::Task<> signOut() {
    backend::Auth& auth = backend::Backend::instance().auth();
    UsersRepo& users = UsersRepo::instance();
    if (auth.currentUser()) {
        try {
            co_await users.markOffline();
            co_await NotificationsService::instance().clearForSignedOutUser();
        } catch (...) {
            // Best effort: signing out must not hang on presence or push clean-up.
        }
    }
    co_await users.forgetLocalSession();
    // Lives in the coroutine frame across the await below, so it lasts until the sign-out has
    // finished or thrown.
    const UnlinkNotice::OwnSignOut own = UnlinkNotice::instance().ownSignOut();
    co_await auth.signOut();
}

QCoro::Task<> deleteAccount() {
    backend::Auth& auth = backend::Backend::instance().auth();
    UsersRepo& users = UsersRepo::instance();
    co_await users.markOffline();
    co_await NotificationsService::instance().clearForSignedOutUser();
    if (auth.currentUser()) {
        const UnlinkNotice::OwnSignOut own = UnlinkNotice::instance().ownSignOut();
        co_await auth.deleteCurrentUser();
    }
    co_await users.forgetLocalSession();
}

}  // namespace account_actions
