/*
 * Listens to the signed-in user's document and copies its session id and privacy choices into
 * local preferences. start() follows the current user and then the authentication stream, which
 * calls follow() again when the uid changes. Each snapshot goes through onSnapshot(), which
 * updates the privacy copy first and the session id second. The preference writes run detached, so
 * a snapshot callback never waits for them.
 */
#include "core/presence/session_watcher.h"

#include "backend/auth.h"
#include "backend/backend.h"
#include "backend/firestore.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/environment.h"
#include "base/log.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/fs_user.h"
#include "core/firestore/users_repo.h"
#include "core/preferences/app_prefs.h"
#include "platform/preferences_store.h"

SessionWatcher::SessionWatcher()
    : backend_(backend::Backend::instance()),
      users_(UsersRepo::instance()),
      appPrefs_(AppPrefs::instance()),
      prefs_(platform::PreferencesStore::instance()) {}

SessionWatcher& SessionWatcher::instance() {
    return base::Environment::current().get<SessionWatcher>();
}

QCoro::Task<> SessionWatcher::start() {
    auth_.cancel();
    // Clears the old document listener and uid before the sign-in check, so that a restart with
    // nobody signed in leaves nothing watched.
    follow(std::nullopt);
    const std::optional<QString> me = currentUid(backend_);
    if (!me) {
        base::log(QStringLiteral("[session-watcher] not signed in — skipping"));
        co_return;
    }
    follow(me);
    // The stream gives the current user first (no change) and then every sign-in and
    // sign-out: another account's document is never adopted from.
    auth_ = backend_.auth().authStateChanges().listen(
        [this](const std::optional<backend::AuthUser>& user) {
            std::optional<QString> uid;
            if (user && !user->uid.isEmpty()) uid = user->uid;
            // The first event repeats the uid already followed; without this test the document
            // listener would be replaced and startedAt_ reset for nothing.
            if (uid != watched_) follow(uid);
        });
    co_return;
}

void SessionWatcher::follow(std::optional<QString> uid) {
    // Cancelled before the uid is examined, so a sign-out also ends the old listener.
    document_.cancel();
    watched_ = uid;
    if (!uid) return;
    startedAt_ = base::Clock::instance().now();
    document_ = FirestorePaths::current().user(*uid).listen(
        [this](const backend::DocumentSnapshot& snap) { onSnapshot(snap); },
        [](std::exception_ptr e) {
            base::log(QStringLiteral("[session-watcher] stream error: ") + base::errorText(e));
        });
    base::log(QStringLiteral("[session-watcher] started for uid=") + *uid);
}

void SessionWatcher::onSnapshot(const backend::DocumentSnapshot& snap) {
    if (!snap.exists()) return;
    // Runs before the session id checks, whose early returns would otherwise skip privacy changes
    // when the id is missing or unchanged.
    followPrivacy(snap);
    const std::optional<QString> server = snap.get(QStringLiteral("currentSessionId")).asString();
    if (!server || server->isEmpty()) return;
    const std::optional<QString> local = users_.localSessionId();
    if (local == server) return;
    base::runDetached(prefs_.setString(QString::fromLatin1(UsersRepo::kSessionIdKey), *server),
                      QStringLiteral("[session-watcher] storing the session id "));
    if (!local) {
        base::log(QStringLiteral("[session-watcher] adopted server sessionId=") + *server);
    } else {
        // Counted from the last follow(), not from program start: following at 10:00:00.0 and a
        // mismatch at 10:00:02.5 logs 2500 ms.
        const qint64 sinceBoot =
            std::chrono::duration_cast<base::Millis>(base::Clock::instance().now() - startedAt_)
                .count();
        base::log(
            QStringLiteral("[session-watcher] sessionId mismatch — adopting server sessionId=") +
            *server + QStringLiteral(" (sinceBoot=") + QString::number(sinceBoot) +
            QStringLiteral("ms)"));
    }
}

void SessionWatcher::followPrivacy(const backend::DocumentSnapshot& snap) {
    AccountPrivacy account;
    // An unreadable privacy map leaves the local choices untouched, and onSnapshot() still goes on
    // to the session id.
    try {
        account = AccountPrivacy::fromMap(snap.data(), snap.id());
    } catch (const std::exception& e) {
        base::log(QStringLiteral("[session-watcher] privacy unreadable: ") + base::errorText(e));
        return;
    }
    const QString tag = QStringLiteral("[session-watcher] local privacy copy ");
    // Only what the account holds: a choice it never stored leaves the local copy alone.
    if (account.lastSeen) {
        // PresenceService updates this same document regularly, so comparing first avoids storing
        // unchanged choices on each snapshot.
        if (*account.lastSeen != appPrefs_.lastSeenPrivacy())
            base::runDetached(appPrefs_.setLastSeenPrivacy(*account.lastSeen), tag);
        if (account.lastSeenExcept != appPrefs_.lastSeenPrivacyExcept())
            base::runDetached(appPrefs_.setLastSeenPrivacyExcept(account.lastSeenExcept), tag);
    }
    // The two lists count only beside a stored status choice; an empty list is then a real value
    // and replaces a local one that has entries.
    if (account.status) {
        if (*account.status != appPrefs_.statusPrivacy())
            base::runDetached(appPrefs_.setStatusPrivacy(*account.status), tag);
        if (account.statusExcept != appPrefs_.statusPrivacyExcept())
            base::runDetached(appPrefs_.setStatusPrivacyExcept(account.statusExcept), tag);
        if (account.statusOnly != appPrefs_.statusPrivacyOnly())
            base::runDetached(appPrefs_.setStatusPrivacyOnly(account.statusOnly), tag);
    }
}
