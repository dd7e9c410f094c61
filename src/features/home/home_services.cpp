#include "features/home/home_services.h"

#include "backend/auth.h"
#include "backend/backend.h"
#include "base/environment.h"
#include "base/errors.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/statuses_repo.h"

HomeServices& HomeServices::instance() {
    base::Environment& env = base::Environment::current();
    if (auto* provided = env.find<HomeServices>()) return *provided;
    env.provide<HomeServices>(std::make_shared<InterimHomeServices>());
    return *env.find<HomeServices>();
}

std::optional<QString> InterimHomeServices::currentUid() {
    return ::currentUid(backend::Backend::instance());
}

QCoro::Task<std::optional<FsUser>> InterimHomeServices::fetchById(QString uid) {
    if (uid.isEmpty() || !FirestorePaths::isValidId(uid)) co_return std::nullopt;
    const backend::DocumentSnapshot snap = co_await FirestorePaths::user(uid).get();
    if (!snap.exists()) co_return std::nullopt;
    co_return FsUser::fromDoc(snap);
}

base::Stream<std::optional<FsUser>> InterimHomeServices::watchMe() {
    const std::optional<QString> me = currentUid();
    if (!me) return base::Stream<std::optional<FsUser>>::just(std::nullopt);
    return FirestorePaths::user(*me).snapshots().map(
        [](const backend::DocumentSnapshot& snap) -> std::optional<FsUser> {
            if (!snap.exists()) return std::nullopt;
            return FsUser::fromDoc(snap);
        });
}

base::Stream<QList<FsStatus>> InterimHomeServices::watchActiveStatuses() {
    if (!base::Environment::current().find<StatusSources>()) {
        return base::Stream<QList<FsStatus>>([](auto, auto onError) -> base::Subscription {
            onError(std::make_exception_ptr(base::StateError(QStringLiteral("Status stories are not available yet"))));
            return {};
        });
    }
    return StatusesRepo::instance().watchAllActive();
}

QCoro::Task<std::optional<NavUser>> HomeNavUserSource::currentUser() {
    HomeServices* services = &HomeServices::instance();
    const std::optional<QString> uid = services->currentUid();
    if (!uid) co_return std::nullopt;
    const std::optional<FsUser> me = co_await services->fetchById(*uid);
    if (!me) co_return std::nullopt;
    co_return NavUser{me->displayName, me->username, me->avatarUrl.value_or(QString())};
}
