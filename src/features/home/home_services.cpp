/*
 * Supplies home's data and background work through one replaceable object. instance() first asks
 * the current environment and registers the default only when it finds none, so an object provided
 * before the first call is the one used. The default forwards to shared repositories and watchers.
 */
#include "features/home/home_services.h"

#include <QWidget>

#include "base/async.h"
#include "base/environment.h"
#include "core/firestore/statuses_repo.h"
#include "core/firestore/users_repo.h"
#include "core/media/media_auto_saver.h"
#include "core/presence/session_watcher.h"
#include "core/views/offline_banner.h"

HomeServices& HomeServices::instance() {
    base::Environment& env = base::Environment::current();
    if (auto* provided = env.find<HomeServices>()) return *provided;
    env.provide<HomeServices>(std::make_shared<DefaultHomeServices>());
    return *env.find<HomeServices>();
}

// The shared objects are looked up once, here; later calls use the same references.
DefaultHomeServices::DefaultHomeServices()
    : users_(UsersRepo::instance()),
      statuses_(StatusesRepo::instance()),
      autoSaver_(MediaAutoSaver::instance()),
      sessions_(SessionWatcher::instance()) {}

std::optional<QString> DefaultHomeServices::currentUid() {
    return users_.currentUid();
}

QCoro::Task<std::optional<FsUser>> DefaultHomeServices::fetchById(QString uid) {
    return users_.fetchById(std::move(uid));
}

base::Stream<std::optional<FsUser>> DefaultHomeServices::watchMe() {
    return users_.watchMe();
}

base::Stream<QList<FsStatus>> DefaultHomeServices::watchActiveStatuses() {
    return statuses_.watchAllActive();
}

void DefaultHomeServices::startBackgroundServices() {
    autoSaver_.start();
    // Starting the sessions is asynchronous; running it detached lets the screen's constructor go
    // on without waiting.
    base::runDetached(sessions_.start(), "[home] ");
}

QWidget* DefaultHomeServices::wrapInOfflineBanner(QWidget* body) {
    return new OfflineBanner(body);
}
