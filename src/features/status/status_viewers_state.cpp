#include "features/status/status_viewers_state.h"

#include <QPointer>

#include "base/async.h"
#include "core/firestore/users_repo.h"
#include "features/status/status_viewer_state.h"

StatusViewersState::StatusViewersState(QStringList viewers, QObject* parent)
    : QObject(parent), viewers_(std::move(viewers)) {}

void StatusViewersState::start() {
    for (const QString& uid : viewers_)
        base::runDetached(read(uid), QStringLiteral("[status] read viewer "));
}

QString StatusViewersState::titleOf(const QString& uid) const {
    const std::optional<FsUser> user = userOf(uid);
    if (!user) return QStringLiteral("…");
    if (!user->displayName.isEmpty()) return user->displayName;
    return QStringLiteral("@") + user->username;
}

QString StatusViewersState::subtitleOf(const QString& uid) const {
    const std::optional<FsUser> user = userOf(uid);
    return user ? QStringLiteral("@") + user->username : QString();
}

QString StatusViewersState::summary() const {
    return StatusViewerState::viewersSummary(viewers_.size());
}

QCoro::Task<> StatusViewersState::read(QString uid) {
    QPointer<StatusViewersState> self(this);
    std::optional<FsUser> user = co_await UsersRepo::instance().fetchById(uid);
    if (!self || !user) co_return;
    users_.insert(uid, std::move(user));
    emit userRead(uid);
}
