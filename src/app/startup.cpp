/*
 * Brings the program's services up in a fixed order and turns links given to it into in-app
 * locations. startDesktopProgram fills the current environment with the platform services,
 * connects to the backend's server and takes its clock, then passes the wired hooks to
 * prepareServices. That coroutine awaits the steps later ones must follow and merely starts the
 * rest. What has to outlive start-up, such as the sign-in listener, is handed to the environment.
 * An exception from an awaited step ends the sequence and reaches the caller.
 */
#include "app/startup.h"

#include <QStandardPaths>
#include <QUrl>

#include "backend/auth.h"
#include "backend/backend.h"
#include "backend/deployment.h"
#include "backend/firestore.h"
#include "backend/remote/remote_auth.h"
#include "backend/remote/remote_backend.h"
#include "backend/remote/server_clock.h"
#include "backend/session_file.h"
#include "base/async.h"
#include "base/environment.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/subscription.h"
#include "core/contacts/contact_book.h"
#include "core/devices/unlink_notice.h"
#include "core/firestore/users_repo.h"
#include "core/notifications/badge_service.h"
#include "core/preferences/app_prefs.h"
#include "core/preferences/notification_prefs.h"
#include "core/presence/presence_service.h"
#include "core/sharing/incoming_share_service.h"
#include "core/uploads/upload_coordinator.h"
#include "features/room/call_room_factory.h"
#include "platform/desktop_services.h"
#include "platform/desktop_widget_services.h"
#include "theme/desktop_system_appearance.h"
#include "theme/theme_controller.h"
#include "ui/network_image_cache.h"

namespace {

constexpr qreal kPortraitLimit = 600;

// The badge's sign-in listener, kept by the environment for as long as the program runs.
struct BadgeListener {
    base::Subscription subscription;
};

// The subscription starts only once init has ended; if init throws, it does not start at all.
QCoro::Task<> startContactBook() {
    ContactBook& book = ContactBook::instance();
    co_await book.init();
    co_await book.startDesktopSubscription();
}

}  // namespace

// Building the hooks starts nothing: each lambda looks its service up when it is called. Hooks
// that return a task are awaited by prepareServices, while those that use runDetached return at
// once and log under their own prefix. storedSessionEnded stays empty here, because only
// startDesktopProgram has the remote backend that can answer it.
StartupHooks programHooks() {
    StartupHooks hooks;
    hooks.initAppPrefs = [] { return AppPrefs::instance().init(); };
    hooks.startContactBook = [] {
        base::runDetached(startContactBook(), QStringLiteral("[contacts] "));
    };
    hooks.startShareIntake = [] {
        base::runDetached(IncomingShareService::instance().init(), QStringLiteral("[share] "));
    };
    hooks.loadNotificationPrefs = [] { return NotificationPrefs::instance().load(); };
    hooks.startBadge = [] {
        base::runDetached(BadgeService::instance().start(), QStringLiteral("[badge] "));
    };
    hooks.stopBadge = [] {
        base::runDetached(BadgeService::instance().stop(), QStringLiteral("[badge] "));
    };
    hooks.startPresence = [] { PresenceService::instance().start(); };
    hooks.recoverUploads = [] {
        base::runDetached(UploadCoordinator::instance().recoverInterrupted(),
                          QStringLiteral("[uploads] "));
    };
    return hooks;
}

// Any hook may be empty, so each is tested before its call; calling an empty std::function would
// throw. The hooks are taken by value because the coroutine still needs them after it has been
// suspended.
QCoro::Task<> prepareServices(StartupHooks hooks) {
    base::Environment& env = base::Environment::current();
    backend::Backend& backend = backend::Backend::instance();
    // Refused settings are not fatal: the reason is logged and the start goes on with those
    // already in force.
    try {
        backend.firestore().applySettings(backend::FirestoreSettings{true, -1});
    } catch (const std::exception& e) {
        base::log(QStringLiteral("[firestore] settings already locked: ") + base::errorText(e));
    }
    if (hooks.initAppPrefs) co_await hooks.initAppPrefs();
    // A session this computer kept that the backend ended while the program was closed (the
    // computer unlinked) will not come back: the start goes to pairing instead of waiting.
    if (hooks.storedSessionEnded && hooks.storedSessionEnded()) {
        // The ended session is noted and then forgotten, and the latter is awaited. The sign-in
        // listener further down receives the current state first, so it must be attached after
        // this.
        UnlinkNotice::instance().noteEndedWhileClosed();
        co_await UsersRepo::instance().forgetLocalSession();
    }
    UnlinkNotice::instance().start();
    if (hooks.startContactBook) hooks.startContactBook();
    if (hooks.startShareIntake) hooks.startShareIntake();
    // Awaited because main builds the root view after this coroutine ends, and that view applies
    // the controller's theme in its constructor.
    co_await ThemeController::instance().load();
    if (hooks.loadNotificationPrefs) co_await hooks.loadNotificationPrefs();

    auto listener = std::make_shared<BadgeListener>();
    // The callback outlives this coroutine, so it holds its own copies of the three hooks instead
    // of referring to the parameter.
    listener->subscription = backend.auth().authStateChanges().listen(
        [start = hooks.startBadge, stop = hooks.stopBadge,
         recover = hooks.recoverUploads](const std::optional<backend::AuthUser>& user) {
            // The image cache learns the member before the badge and the uploads start; signed
            // out, it gets an empty id.
            ui::NetworkImageCache::instance().setMember(user ? user->uid : QString());
            if (user) {
                if (start) start();
                if (recover) recover();
            } else if (stop) {
                stop();
            }
        });
    // The local pointer goes when this coroutine ends; the environment's share is what keeps the
    // listener alive.
    env.provide<BadgeListener>(listener);

    if (hooks.startPresence) hooks.startPresence();
}

QCoro::Task<> startDesktopProgram(platform::DesktopOptions options, bool platformPaletteDark) {
    base::Environment& env = base::Environment::current();
    platform::installDesktopServices(env, options);
    platform::installDesktopWidgetServices(env);
    env.provide<SystemAppearance>(std::make_shared<DesktopSystemAppearance>(platformPaletteDark));
    // The backend is its own server, which every instance of this user shares (started here
    // when none runs); this program is one of its clients and decides nothing of its own.
    backend::remote::ServerLink::Options link;
    link.backendFolder = localBackendFolder();
    link.sessionFile = backend::SessionFile::defaultPathFor(link.backendFolder);
    auto remote = std::make_shared<backend::remote::RemoteBackend>(link);
    // Must end before the clock offset is read below. If it throws, neither the clock nor the
    // backend is installed, and main shows the problem window with the reason.
    co_await remote->open();
    // One clock for everyone: the program's times are the server's, whatever this computer's
    // clock says.
    auto clock = std::make_shared<backend::remote::ServerClock>();
    clock->setOffsetUs(remote->link().clockOffsetUs());
    // The offset is read again at each change to Connected, so a reconnection replaces the one
    // taken after open(). The link is also the connection's context object, so the raw pointer in
    // the lambda is not used after the link is gone. Capturing the shared backend here instead
    // would keep it alive through its own link.
    QObject::connect(&remote->link(), &backend::remote::ServerLink::stateChanged, &remote->link(),
                     [clock, link = &remote->link()](backend::remote::ServerLink::State state) {
                         if (state == backend::remote::ServerLink::State::Connected)
                             clock->setOffsetUs(link->clockOffsetUs());
                     });
    env.setClock(clock);
    // Two instances on a machine without camera or microphone can still see and hear each
    // other in a test run.
    if (qEnvironmentVariableIsSet("ZELQO_TEST_MEDIA")) {
        // The variable only has to be set; an empty value counts too.
        env.provide<CallRoomFactory>(
            std::make_shared<CallRoomFactory>(CallRoomFactory::withTestMedia()));
    }
    // One object is provided under two types, so code that looks up the connection status sees the
    // state of this very backend.
    env.provide<backend::Backend>(remote);
    env.provide<backend::ConnectionStatus>(
        std::static_pointer_cast<backend::ConnectionStatus>(remote));
    StartupHooks hooks = programHooks();
    // Set after open() and before prepareServices, which asks it once near its beginning.
    hooks.storedSessionEnded = [remote] { return remote->remoteAuth().storedSessionEnded(); };
    co_await prepareServices(std::move(hooks));
}

// Works in logical pixels: 1080 x 2400 at a ratio of 3 has a shorter side of 360 and gives true,
// while 1920 x 1080 at 1 gives 1080 and false. Exactly 600 is false. A ratio of zero or less
// counts as 1, which avoids dividing by zero.
bool wantsPortraitOnly(QSizeF physicalSize, qreal devicePixelRatio) {
    if (devicePixelRatio <= 0) devicePixelRatio = 1;
    const qreal shortest = std::min(physicalSize.width(), physicalSize.height()) / devicePixelRatio;
    return shortest < kPortraitLimit;
}

QString localBackendFolder() {
    return backend::Deployment::instance().localBackendFolder();
}

QString linkLocation(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return QString();
    const QString want = backend::Deployment::instance().webClientHost().trimmed().toLower();
    const QString host = url.host().toLower();
    if (want.isEmpty() || (host != want && host != QStringLiteral("www.") + want)) return QString();
    // Split while still encoded, so that an escaped slash stays inside its id: "/u/a%2Fb" gives
    // two segments, where the decoded path would give three and be refused. Empty parts are
    // dropped, so "/m/abc/" reads like "/m/abc".
    const QStringList segments = url.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
    static const QStringList kinds{QStringLiteral("m"), QStringLiteral("u"), QStringLiteral("g")};
    // The kind is matched with case, so "/M/abc" is refused. A query or fragment is not carried
    // into the location.
    if (segments.size() != 2 || !kinds.contains(segments[0])) return QString();
    // The route checks the id itself; "/u/a%2Fb" reads as not found.
    return u'/' + segments[0] + u'/' + segments[1];
}
