#include "routes/signed_out_return.h"

#include "backend/auth.h"
#include "backend/backend.h"
#include "core/navigation/route_paths.h"
#include "ui/navigator.h"

SignedOutReturn::SignedOutReturn(ui::Navigator& navigator)
    : QObject(&navigator), navigator_(navigator) {
    auth_ = backend::Backend::instance().auth().authStateChanges().listen(
        [this](const std::optional<backend::AuthUser>& user) {
            const bool member = user && !user->isAnonymous;
            const bool lost = member_ && !user;
            member_ = member;
            if (lost && navigator_.patternAt(0) != route_paths::kSplash)
                navigator_.go(route_paths::kSplash);
        },
        [](const std::exception_ptr&) {});
}
