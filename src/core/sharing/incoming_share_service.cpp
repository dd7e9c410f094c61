/*
 * Takes shared files from the operating system and pushes them to the share target once the
 * interface can show them. init() queues the start-up files in pending_ and then subscribes to
 * later ones, which onShared() routes at once. drainPending() empties the queue through the same
 * routeToTarget(), which puts items back when no member is signed in. Coroutines that wait hold a
 * weak reference to alive_ and check it before touching members again.
 */
#include "core/sharing/incoming_share_service.h"

#include <QDir>
#include <QUrl>

#include "backend/auth.h"
#include "backend/backend.h"
#include "base/async.h"
#include "base/environment.h"
#include "base/log.h"
#include "core/navigation/route_paths.h"
#include "core/sharing/share_navigator.h"

namespace {

constexpr base::Millis kColdStartRepeatWindow{3000};
constexpr base::Millis kNavigatorRetry{250};
constexpr base::Millis kSplashRetry{200};
constexpr base::Millis kDrainDelay{60};

}  // namespace

IncomingShareService::IncomingShareService()
    : env_(base::Environment::current()),
      backend_(backend::Backend::instance()),
      intake_(platform::ShareIntake::instance()) {}

IncomingShareService::~IncomingShareService() = default;

IncomingShareService& IncomingShareService::instance() {
    return base::Environment::current().get<IncomingShareService>();
}

QCoro::Task<> IncomingShareService::init() {
    if (initDone_) co_return;
    base::Promise<void> done;
    // Queued before doInit() starts, because doInit() may finish without suspending and would then
    // resolve a list that lacks this waiter.
    initWaiters_.append(done);
    if (!initStarted_) {
        initStarted_ = true;
        base::runDetached(doInit(), QStringLiteral("[share] "));
    }
    co_await done;
}

QCoro::Task<> IncomingShareService::doInit() {
    // Expires with the service, so a coroutine resumed after destruction can leave without using
    // its members.
    std::weak_ptr<bool> alive = alive_;
    if (!sharedSub_.isActive()) {
        try {
            QList<platform::SharedItem> initial = co_await intake_.initialItems();
            if (alive.expired()) co_return;
            if (!initial.isEmpty()) {
                base::log(QStringLiteral("[share] cold-start payload queued: %1 item(s)")
                              .arg(initial.size()));
                // Arms the repeat check before the stream is subscribed. With start-up files [a,
                // b], a first event of [a, b] within 3000 ms is dropped, while [c] is routed.
                suppressing_ = true;
                coldStart_ = initial;
                pending_.append(initial);
                suppressTimer_.start(kColdStartRepeatWindow, [this] { suppressing_ = false; });
            }
        } catch (const std::exception& e) {
            if (alive.expired()) co_return;
            // A failed read is only logged; the subscription below still happens and the waiters
            // are still released.
            base::log(QStringLiteral("[share] getInitialMedia failed: ") + base::errorText(e));
        }
        sharedSub_ = intake_.itemsShared().listen(
            [this](const QList<platform::SharedItem>& items) { onShared(items); },
            [](std::exception_ptr e) {
                base::log(QStringLiteral("[share] stream error: ") + base::errorText(e));
            });
    }
    // Set before the waiters resume, so that one calling init() again returns immediately.
    initDone_ = true;
    const QList<base::Promise<void>> waiters = std::exchange(initWaiters_, {});
    for (base::Promise<void> waiter : waiters) waiter.resolve();
}

void IncomingShareService::onShared(const QList<platform::SharedItem>& items) {
    if (items.isEmpty()) return;
    if (suppressing_) {
        // The first event that isn't empty ends the check, whether or not it matches; a second
        // identical event is routed as a new share.
        suppressing_ = false;
        suppressTimer_.stop();
        // Only a true repeat of the start-up files is dropped: files from a second launch
        // in the first seconds are new and must reach the share target.
        if (items == coldStart_) {
            base::log(QStringLiteral("[share] suppressed duplicate cold-start emission on stream"));
            return;
        }
    }
    base::log(QStringLiteral("[share] live payload: %1 item(s)").arg(items.size()));
    base::runDetached(routeToTarget(items), QStringLiteral("[share] "));
}

QCoro::Task<> IncomingShareService::drainPending() {
    std::weak_ptr<bool> alive = alive_;
    co_await init();
    if (alive.expired() || pending_.isEmpty()) co_return;
    // Emptied before the delay, so that a second drain in those 60 ms finds nothing and cannot
    // push the same files twice.
    QList<platform::SharedItem> items = std::exchange(pending_, {});
    co_await base::delay(kDrainDelay);
    if (alive.expired()) co_return;
    co_await routeToTarget(items);
}

QCoro::Task<> IncomingShareService::routeToTarget(QList<platform::SharedItem> items) {
    std::weak_ptr<bool> alive = alive_;
    // Polls every 250 ms until a navigator can be found in the environment.
    while (!navigator()) {
        co_await base::delay(kNavigatorRetry);
        if (alive.expired()) co_return;
    }
    if (!memberSignedIn()) {
        base::log(QStringLiteral("[share] keeping %1 item(s) until a member is signed in")
                      .arg(items.size()));
        // Back into the queue for the next drainPending(); nothing retries these items by itself.
        pending_.append(items);
        co_return;
    }
    const QList<IncomingShareFile> files = toIncoming(items);
    if (files.isEmpty()) co_return;
    for (;;) {
        // Looked up again on every round, since the navigator may have changed or gone during a
        // delay.
        ShareNavigator* nav = navigator();
        if (!nav) {
            co_await base::delay(kNavigatorRetry);
        } else if (nav->currentPath() == route_paths::kSplash) {
            co_await base::delay(kSplashRetry);  // the splash is still routing
        } else {
            nav->pushShareTarget(files);
            co_return;
        }
        if (alive.expired()) co_return;
    }
}

ShareNavigator* IncomingShareService::navigator() const {
    return env_.find<ShareNavigator>();
}

bool IncomingShareService::memberSignedIn() const {
    const std::optional<backend::AuthUser> user = backend_.auth().currentUser();
    return user && !user->uid.isEmpty() && !user->isAnonymous;
}

QList<IncomingShareFile> IncomingShareService::toIncoming(
    const QList<platform::SharedItem>& items) {
    QList<IncomingShareFile> out;
    for (const platform::SharedItem& item : items) {
        const QString path = item.path.startsWith(QLatin1String("file://"))
                                 ? QUrl(item.path).toLocalFile()
                                 : item.path;
        if (path.isEmpty()) continue;
        // "/tmp/a.png" splits into "tmp" and "a.png", giving the name "a.png"; "/" leaves no
        // segment and gives "shared".
        const QStringList segments =
            QDir::fromNativeSeparators(path).split(u'/', Qt::SkipEmptyParts);
        // "." and ".." name folders, never a file to send.
        const bool usable = !segments.isEmpty() && segments.last() != QLatin1String(".") &&
                            segments.last() != QLatin1String("..");
        const QString name = usable ? segments.last() : QStringLiteral("shared");
        out.append(IncomingShareFile{path, name, item.mimeType});
    }
    return out;
}
