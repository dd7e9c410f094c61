/*
 * Turns typed text into a user or an error text. setText() restarts a timer, lookupNow() starts a
 * search when the query has changed, and lookup() stores the outcome and emits changed(). Each
 * search takes the next generation_, by which a late result is recognised.
 */
#include "features/chat/username_tab_state.h"

#include <QPointer>

#include "base/async.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/firestore/users_repo.h"

UsernameTabState::UsernameTabState(QObject* parent)
    : QObject(parent), users_(UsersRepo::instance()) {}

QString UsernameTabState::queryOf(const QString& text) {
    QString q = text.trimmed().toLower();
    // Trimming comes first so that a leading space does not hide the "@"; only one is dropped, so
    // " @@Ann " becomes "@ann".
    if (q.startsWith(u'@')) q.remove(0, 1);
    return q;
}

void UsernameTabState::setText(const QString& text) {
    text_ = text;
    debounce_.start(kDebounce, [this] { lookupNow(); });
}

void UsernameTabState::lookupNow() {
    // A submit must not be followed by the pending timer's call.
    debounce_.stop();
    const QString query = queryOf(text_);
    if (query == lastQuery_) return;
    lastQuery_ = query;
    const quint64 generation = ++generation_;
    found_.reset();
    error_.reset();
    // The generation has already moved on, so a longer query still in flight cannot fill in its
    // result after this.
    if (query.size() < 2) {
        busy_ = false;
        emit changed();
        return;
    }
    busy_ = true;
    emit changed();
    base::runDetached(lookup(query, generation), QStringLiteral("[find-user] "));
}

QCoro::Task<> UsernameTabState::lookup(QString query, quint64 generation) {
    QPointer<UsernameTabState> self(this);
    // Taken before the first wait, so the second read does not go through this object, which may
    // be gone by then.
    UsersRepo* users = &users_;
    std::optional<FsUser> user;
    std::optional<QString> error;
    try {
        // A name outside the username rule is nobody's: no read.
        const std::optional<QString> owner = co_await users->ownerOfUsername(query);
        if (!owner) {
            error = QStringLiteral("No user with @") + query;
        } else {
            user = co_await users->fetchById(*owner);
            if (!user) error = QStringLiteral("User profile missing");
        }
    } catch (const std::exception& e) {
        error = failureWords(e);
        if (self && generation == generation_) lastQuery_.clear();  // so that the same text retries
    }
    if (!self || generation != generation_) co_return;
    busy_ = false;
    found_ = user;
    error_ = error;
    emit changed();
}
