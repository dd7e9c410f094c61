/*
 * Assembles the services of one backend folder around a shared engine and hands them out through
 * the accessors. The engine comes first, then the sign-in service, then the stores, since the
 * functions and the link guard are built on references to earlier members. Requests of the
 * client's own store, storage and functions take their identity from identity(), while a second
 * store client always acts as admin.
 */
#include "backend/local/local_backend.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "backend/desktop_messaging.h"
#include "backend/local/account_cleanup.h"
#include "backend/local/call_timeouts.h"
#include "backend/local/empty_meeting_closer.h"
#include "backend/local/engine.h"
#include "backend/local/linked_session_guard.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_firestore.h"
#include "backend/local/local_functions.h"
#include "backend/local/local_storage.h"
#include "backend/local/store_policy.h"
#include "backend/session_file.h"
#include "base/private_files.h"

namespace backend::local {

LocalBackend::LocalBackend(const QString& folder)
    : LocalBackend(folder, Options{defaultSessionFile(folder)}) {}

LocalBackend::LocalBackend(const QString& folder, Options options) : engine_(Engine::open(folder)) {
    if (!engine_->hasPolicy()) engine_->setPolicy(communityPolicy());
    // A given keeper wins over the file path; with neither, the keeper is null and the session
    // lives in memory only.
    auth_ = std::make_unique<LocalAuth>(engine_, options.sessionKeeper
                                                     ? options.sessionKeeper
                                                     : sessionFileKeeper(options.sessionFile));
    // The store gets a function, not a fixed identity, so a sign-in or sign-out counts from the
    // next request. It captures this object, which must therefore stay in place.
    firestore_ = std::make_unique<LocalFirestore>(engine_, [this] { return identity(); });
    admin_ = std::make_unique<LocalFirestore>(engine_, [] {
        Identity admin;
        admin.admin = true;
        return admin;
    });
    storage_ = std::make_unique<LocalStorage>(engine_, [this] { return identity(); });
    functions_ =
        std::make_unique<LocalFunctions>(engine_, *admin_, *auth_, [this] { return identity(); });
    functions_->setStorage(storage_.get());
    messaging_ = std::make_unique<DesktopMessaging>();
    if (options.backendTimers) {
        // Calls left ringing become missed (a timer at the earliest deadline, none while
        // nothing rings).
        missedCalls_ = std::make_unique<MissedCallSweeper>(engine_);
        missedCalls_->start();
        // Likewise live meetings that everyone has left end after a grace time.
        emptyMeetings_ = std::make_unique<EmptyMeetingCloser>(engine_);
        emptyMeetings_->start();
    }
    LocalFirestore* admin = admin_.get();
    auth_->setAccountCleanup([admin](QString uid) { return removeAccountDocuments(*admin, uid); });
    linkedSessions_ = std::make_unique<LinkedSessionGuard>(*auth_, *admin_);
}

// Defaulted here because the header only forward-declares the member types. Members go in reverse
// order of declaration, so the link guard and timers end before the services and engine they use.
LocalBackend::~LocalBackend() = default;

QString LocalBackend::defaultSessionFile(const QString& folder) {
    return SessionFile::defaultPathFor(folder);
}

Firestore& LocalBackend::firestore() {
    return *firestore_;
}
Auth& LocalBackend::auth() {
    return *auth_;
}
Storage& LocalBackend::storage() {
    return *storage_;
}
Functions& LocalBackend::functions() {
    return *functions_;
}
Messaging& LocalBackend::messaging() {
    return *messaging_;
}

Identity LocalBackend::identity() const {
    if (!identityOverride_) return auth_->identity();
    // An identity set by hand that names a pairing is held to it like a signed-in one.
    const Identity& set = *identityOverride_;
    // Checked on each call, so removing the pairing leaves an empty identity from the next request
    // on.
    if (!set.linkId.isEmpty() && !auth_->linkIsLive(set.uid, set.linkId)) return Identity();
    return set;
}

}  // namespace backend::local
