#include "app/startup.h"

#include <QDir>

#include "backend/auth.h"
#include "backend/backend.h"
#include "backend/firestore.h"
#include "base/environment.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/subscription.h"
#include "theme/theme_controller.h"

namespace {

constexpr qreal kPortraitLimit = 600;

// The badge's sign-in listener, kept by the environment for as long as the program runs.
struct BadgeListener {
    base::Subscription subscription;
};

QCoro::Task<> nothing() {
    co_return;
}

}  // namespace

StartupHooks programHooks() {
    StartupHooks hooks;
    // Not built yet: each hook becomes the one call named beside it when its service lands.
    hooks.initAppPrefs = [] { return nothing(); };  // AppPrefs::instance().init()
    hooks.startContactBook = [] {};  // ContactBook init, then startDesktopSubscription
    hooks.startShareIntake = [] {};  // IncomingShareService::instance().init()
    hooks.loadNotificationPrefs = [] { return nothing(); };  // NotificationPrefs::instance().load()
    hooks.startBadge = [] {};                                // BadgeService::instance().start()
    hooks.stopBadge = [] {};                                 // BadgeService::instance().stop()
    hooks.startPresence = [] {};                             // PresenceService::instance().start()
    return hooks;
}

QCoro::Task<> prepareServices(StartupHooks hooks) {
    base::Environment& env = base::Environment::current();
    backend::Backend& backend = backend::Backend::instance();
    try {
        backend.firestore().applySettings(backend::FirestoreSettings{true, -1});
    } catch (const std::exception& e) {
        base::log(QStringLiteral("[firestore] settings already locked: ") + base::errorText(e));
    }
    if (hooks.initAppPrefs) co_await hooks.initAppPrefs();
    if (hooks.startContactBook) hooks.startContactBook();
    if (hooks.startShareIntake) hooks.startShareIntake();
    co_await ThemeController::instance().load();
    if (hooks.loadNotificationPrefs) co_await hooks.loadNotificationPrefs();

    auto listener = std::make_shared<BadgeListener>();
    listener->subscription =
        backend.auth().authStateChanges().listen([start = hooks.startBadge, stop = hooks.stopBadge](
                                                     const std::optional<backend::AuthUser>& user) {
            if (user) {
                if (start) start();
            } else if (stop) {
                stop();
            }
        });
    env.provide<BadgeListener>(listener);

    if (hooks.startPresence) hooks.startPresence();
}

bool wantsPortraitOnly(QSizeF physicalSize, qreal devicePixelRatio) {
    if (devicePixelRatio <= 0) devicePixelRatio = 1;
    const qreal shortest = std::min(physicalSize.width(), physicalSize.height()) / devicePixelRatio;
    return shortest < kPortraitLimit;
}

QString localBackendFolder() {
    return QDir::homePath() + QStringLiteral("/.zelqo-local-backend");
}
