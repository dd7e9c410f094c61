/*
 * Keeps a live copy of the block list and a lookup of profiles by uid, both filled after start().
 * Each new list starts a read for the uids not seen before, and each finished read emits changed()
 * again, so a row first shows the bare uid and then its name. Unblocking only sends the request;
 * the live list brings the result.
 */
#include "features/settings/blocked_users_state.h"

#include <QPointer>

#include "backend/backend.h"
#include "base/async.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/users_repo.h"
#include "ui/date_format.h"

BlockedUsersState::BlockedUsersState(QObject* parent) : QObject(parent) {}

void BlockedUsersState::start() {
    signedIn_ = currentUid(backend::Backend::instance()).has_value();
    if (!signedIn_) return;
    QPointer<BlockedUsersState> self(this);
    subscription_ = BlocksRepo::instance().watchBlocked().listen(
        [self](const QList<BlockRecord>& blocks) {
            // The callbacks hold a QPointer rather than this, so one arriving after the page has
            // closed does nothing.
            if (!self) return;
            self->blocks_ = blocks;
            self->hasValue_ = true;
            for (const BlockRecord& b : blocks) {
                if (self->users_.contains(b.uid)) continue;
                // The empty entry marks the uid as asked for, so the next list doesn't read it
                // again. It goes in before the read starts, or it could overwrite a result that
                // came at once.
                self->users_.insert(b.uid, std::nullopt);
                base::runDetached(self->read(b.uid), QStringLiteral("[blocked] read user "));
            }
            emit self->changed();
        },
        [self](std::exception_ptr) {
            if (!self) return;  // a failed list shows the empty state
            self->blocks_.clear();
            self->hasValue_ = true;
            emit self->changed();
        });
}

QString BlockedUsersState::titleOf(const QString& uid) const {
    const std::optional<FsUser> user = users_.value(uid);
    if (user && !user->displayName.isEmpty()) return user->displayName;
    if (user && !user->username.isEmpty()) return QStringLiteral("@") + user->username;
    return uid;
}

// Unlike the title, this doesn't fall back on the username: a member with only a username gets "?"
// beside "@" and that name.
QString BlockedUsersState::letterOf(const QString& uid) const {
    const std::optional<FsUser> user = users_.value(uid);
    return user && !user->displayName.isEmpty() ? user->displayName.left(1).toUpper()
                                                : QStringLiteral("?");
}

std::optional<QString> BlockedUsersState::avatarOf(const QString& uid) const {
    const std::optional<FsUser> user = users_.value(uid);
    if (!user || !user->avatarUrl || user->avatarUrl->isEmpty()) return std::nullopt;
    return user->avatarUrl;
}

QString BlockedUsersState::subtitleOf(const BlockRecord& block) {
    if (!block.blockedAt) return QStringLiteral("Blocked");
    return QStringLiteral("Blocked ") + ui::DateFormat::format(*block.blockedAt, u"yMMMd");
}

void BlockedUsersState::unblock(const QString& uid) {
    base::runDetached(remove(uid), QStringLiteral("[blocked] unblock "));
}

QCoro::Task<> BlockedUsersState::read(QString uid) {
    QPointer<BlockedUsersState> self(this);
    std::optional<FsUser> user = co_await UsersRepo::instance().fetchById(uid);
    if (!self) co_return;
    // A profile that isn't found is stored as empty, so its title stays the uid and it isn't asked
    // for again.
    users_.insert(uid, std::move(user));
    emit changed();
}

QCoro::Task<> BlockedUsersState::remove(QString uid) {
    // A failed delete leaves the row: the live list still holds the block.
    co_await BlocksRepo::instance().unblock(uid);
}
