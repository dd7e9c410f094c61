#include "features/home/tabs/user_lookups.h"

#include <QPointer>

#include "base/async.h"
#include "features/home/home_services.h"

UserLookups::UserLookups(QObject* parent) : QObject(parent), services_(HomeServices::instance()) {}

std::optional<FsUser> UserLookups::user(const QString& uid) {
    if (uid.isEmpty()) return std::nullopt;
    const bool known = states_.contains(uid);
    if ((!known || stale_.contains(uid)) && !inFlight_.contains(uid)) {
        stale_.remove(uid);
        inFlight_.insert(uid);
        if (!known) states_.insert(uid, State::Loading);
        base::runDetached(read(uid), QStringLiteral("[home] user lookup "));
    }
    if (auto it = users_.constFind(uid); it != users_.constEnd()) return *it;
    return std::nullopt;
}

UserLookups::State UserLookups::state(const QString& uid) const {
    return states_.value(uid, State::Loading);
}

void UserLookups::refresh() {
    for (auto it = states_.cbegin(); it != states_.cend(); ++it) stale_.insert(it.key());
}

QCoro::Task<> UserLookups::read(QString uid) {
    QPointer<UserLookups> self(this);
    HomeServices* services = &services_;
    std::optional<FsUser> found;
    bool failed = false;
    try {
        found = co_await services->fetchById(uid);
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self) co_return;
    inFlight_.remove(uid);
    const std::optional<FsUser> before =
        users_.contains(uid) ? std::optional<FsUser>(users_.value(uid)) : std::nullopt;
    const State beforeState = states_.value(uid, State::Loading);
    if (failed) {
        // A record read before stays; a row that never had one shows none.
        if (!before) states_.insert(uid, State::Failed);
    } else if (found) {
        users_.insert(uid, *found);
        states_.insert(uid, State::Found);
    } else {
        users_.remove(uid);
        states_.insert(uid, State::Missing);
    }
    const std::optional<FsUser> after =
        users_.contains(uid) ? std::optional<FsUser>(users_.value(uid)) : std::nullopt;
    if (after != before || states_.value(uid) != beforeState) emit userChanged(uid);
}
