/*
 * Keeps one listener on the linked devices of the account signed in and passes the ids still
 * present to the authentication service, which ends the other sessions. Authentication changes
 * choose the account, and each snapshot is handled later from the application's event loop.
 */
#include "backend/local/linked_session_guard.h"

#include <QCoreApplication>
#include <QSet>

#include "backend/local/local_auth.h"
#include "backend/local/local_firestore.h"
#include "backend/query.h"
#include "base/log.h"

namespace backend::local {

LinkedSessionGuard::LinkedSessionGuard(LocalAuth& auth, LocalFirestore& admin)
    : auth_(auth), admin_(admin) {
    authSub_ = auth_.authStateChanges().listen([this](const std::optional<AuthUser>& user) {
        // An anonymous user counts as signed out here.
        follow(user && !user->isAnonymous ? user->uid : QString());
    });
}

LinkedSessionGuard::~LinkedSessionGuard() = default;

void LinkedSessionGuard::follow(const QString& uid) {
    // A repeated report of the same account keeps its listener.
    if (uid == uid_) return;
    uid_ = uid;
    // Dropped before the return below, so signing out leaves no listener behind.
    linksSub_ = {};
    if (uid.isEmpty()) return;
    linksSub_ = admin_.collection(QStringLiteral("users/%1/linked_devices").arg(uid))
                    .listen(
                        [this, uid](const QuerySnapshot& links) {
                            QSet<QString> live;
                            for (const DocumentSnapshot& d : links.docs()) live.insert(d.id());
                            // Signing this client out ends this very listening: do it after the
                            // callback.
                            std::weak_ptr<bool> alive = alive_;
                            QMetaObject::invokeMethod(
                                QCoreApplication::instance(),
                                [this, alive, uid, live] {
                                    // The queued call may run after the guard is gone; `alive` has
                                    // then expired and `this` is not touched.
                                    if (!alive.expired()) auth_.endUnlinkedSessions(uid, live);
                                },
                                Qt::QueuedConnection);
                        },
                        [](std::exception_ptr) {
                            base::log(QStringLiteral("[auth] cannot follow the linked computers"));
                        });
}

}  // namespace backend::local
