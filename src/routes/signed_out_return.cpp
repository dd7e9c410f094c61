#include "routes/signed_out_return.h"

#include <QPointer>

#include "backend/auth.h"
#include "backend/backend.h"
#include "base/async.h"
#include "core/firestore/users_repo.h"
#include "core/navigation/route_paths.h"
#include "ui/navigator.h"

namespace {

// The start route waits for a session to come back when "was signed in" is set; a session
// ended from outside will not come back, so the flags go first and pairing shows at once.
QCoro::Task<> returnToStart(QPointer<SignedOutReturn> self, ui::Navigator* navigator) {
    co_await UsersRepo::instance().forgetLocalSession();
    if (!self) co_return;
    if (navigator->patternAt(0) != route_paths::kSplash) navigator->go(route_paths::kSplash);
}

}  // namespace

SignedOutReturn::SignedOutReturn(ui::Navigator& navigator)
    : QObject(&navigator), navigator_(navigator) {
    auth_ = backend::Backend::instance().auth().authStateChanges().listen(
        [this](const std::optional<backend::AuthUser>& user) {
            const bool member = user && !user->isAnonymous;
            const bool lost = member_ && !user;
            member_ = member;
            if (lost && navigator_.patternAt(0) != route_paths::kSplash) {
                base::runDetached(returnToStart(QPointer<SignedOutReturn>(this), &navigator_),
                                  QStringLiteral("[auth] return to pairing "));
            }
        },
        [](const std::exception_ptr&) {});
}
