#include "features/splash/splash_services.h"

#include "base/async.h"
#include "base/environment.h"
#include "base/errors.h"
#include "platform/preferences_store.h"

SplashServices& SplashServices::instance() {
    base::Environment& env = base::Environment::current();
    if (auto* provided = env.find<SplashServices>()) return *provided;
    env.provide<SplashServices>(std::make_shared<InterimSplashServices>());
    return *env.find<SplashServices>();
}

QCoro::Task<bool> InterimSplashServices::wasSignedInBefore() {
    try {
        co_return platform::PreferencesStore::instance()
            .boolValue(QString::fromLatin1(kWasSignedInKey))
            .value_or(false);
    } catch (const std::exception&) {
        co_return false;
    }
}

void InterimSplashServices::clearWasSignedIn() {
    base::runDetached(
        platform::PreferencesStore::instance().remove(QString::fromLatin1(kWasSignedInKey)),
        QString());
}

QCoro::Task<AuthRouteFacts> InterimSplashServices::touchPresenceOnSignedInBoot() {
    throw base::StateError(QStringLiteral("The user record cannot be read yet"));
    co_return AuthRouteFacts{};
}
