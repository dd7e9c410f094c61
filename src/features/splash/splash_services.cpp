/*
 * Connects the splash to the program's real repositories and services, and supplies that
 * connection through the current environment. Slow work the splash must not wait for is started
 * detached here, while calls whose outcome matters are returned as tasks.
 */
#include "features/splash/splash_services.h"

#include "backend/deployment.h"
#include "base/async.h"
#include "base/environment.h"
#include "core/firestore/users_repo.h"
#include "core/notifications/battery_optimization_service.h"
#include "core/notifications/notifications_service.h"
#include "core/sharing/incoming_share_service.h"

namespace {

class ProgramSplashServices final : public SplashServices {
public:
    QCoro::Task<bool> wasSignedInBefore() override { co_return UsersRepo::wasSignedInBefore(); }

    void clearWasSignedIn() override {
        base::runDetached(UsersRepo::clearWasSignedIn(), QStringLiteral("[splash] "));
    }

    // Reduces the user record to the two facts routing needs. An exception from the repository
    // passes through to the awaiting caller.
    QCoro::Task<AuthRouteFacts> touchPresenceOnSignedInBoot() override {
        const FsUser me = co_await UsersRepo::instance().touchPresenceOnSignedInBoot();
        co_return AuthRouteFacts{me.needsProfileSetup(), me.verified};
    }

    void initNotificationsForSignedInUser() override {
        base::runDetached(NotificationsService::instance().initForSignedInUser(),
                          QStringLiteral("[notifications] "));
        // Started without waiting for the push set-up above to finish.
        base::runDetached(BatteryOptimizationService::instance().checkOnStartup(),
                          QStringLiteral("[battery] "));
    }

    QCoro::Task<> drainPendingShares() override {
        co_await IncomingShareService::instance().drainPending();
    }

    [[nodiscard]] QString specialtyName() const override {
        return backend::Deployment::instance().specialtyName();
    }
};

}  // namespace

// An implementation already in the environment wins; otherwise the program's own is stored there
// and found by later calls. SplashState keeps the reference it gets at construction, so a
// replacement has to be provided before that.
SplashServices& SplashServices::instance() {
    base::Environment& env = base::Environment::current();
    if (auto* provided = env.find<SplashServices>()) return *provided;
    env.provide<SplashServices>(std::make_shared<ProgramSplashServices>());
    return *env.find<SplashServices>();
}
