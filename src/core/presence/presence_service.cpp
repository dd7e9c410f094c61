#include "core/presence/presence_service.h"

#include "backend/auth.h"
#include "backend/backend.h"
#include "backend/firestore.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/environment.h"
#include "core/contacts/contact_book.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/firestore_paths.h"

PresenceService::PresenceService()
    : backend_(backend::Backend::instance()),
      lifecycle_(platform::AppLifecycle::instance()),
      contacts_(ContactBook::instance()) {}

PresenceService& PresenceService::instance() {
    return base::Environment::current().get<PresenceService>();
}

void PresenceService::start() {
    if (started_) return;
    started_ = true;
    lifecycleChanges_ = lifecycle_.stateChanges().listen(
        [this](const platform::LifecycleState& state) { didChangeAppLifecycleState(state); });
    auth_ = backend_.auth().authStateChanges().listen(
        [this](const std::optional<backend::AuthUser>& user) { onAuthState(user); });
}

void PresenceService::onAuthState(const std::optional<backend::AuthUser>& user) {
    std::optional<QString> uid;
    if (user && !user->uid.isEmpty()) uid = user->uid;
    if (uid != writer_) {
        // Another account (or a new sign-in of the same one) starts with no memory, so its
        // first write is never skipped.
        writer_ = uid;
        lastOnline_.reset();
        lastWriteAt_ = base::DateTime();
    }
    if (uid) {
        maybeStartHeartbeat();
        writeOnline(true);
    } else {
        stopHeartbeat();
    }
}

void PresenceService::didChangeAppLifecycleState(platform::LifecycleState state) {
    if (state == platform::LifecycleState::resumed) {
        inForeground_ = true;
        writeOnline(true);
        maybeStartHeartbeat();
        base::runDetached(contacts_.resyncFromOs(), QStringLiteral("[contacts] resync "));
    } else {
        inForeground_ = false;
        writeOnline(false);
        stopHeartbeat();
    }
}

void PresenceService::maybeStartHeartbeat() {
    if (heartbeat_.isActive() || !currentUid(backend_)) return;
    heartbeat_.start(
        kHeartbeat,
        [this] {
            if (inForeground_) writeOnline(true);
        },
        true);
}

void PresenceService::stopHeartbeat() {
    heartbeat_.stop();
}

void PresenceService::writeOnline(bool online) {
    const std::optional<QString> me = currentUid(backend_);
    if (!me) return;
    if (me != writer_) {
        writer_ = me;
        lastOnline_.reset();
    }
    const base::DateTime now = base::Clock::instance().now();
    if (lastOnline_ == online && now - lastWriteAt_ < kSkipWindow) return;
    lastOnline_ = online;
    lastWriteAt_ = now;
    // An update, not a merge: the sign-in step creates the document after reading it, and a
    // presence write must not create a partial one first. A missing document fails the
    // write, which is ignored like any other presence failure.
    const backend::Fields fields{{QStringLiteral("isOnline"), online},
                                 {QStringLiteral("lastSeenAt"), backend::Value::serverTimestamp()}};
    base::runDetached(FirestorePaths::current().user(*me).update(fields),
                      QStringLiteral("[presence] "));
}
