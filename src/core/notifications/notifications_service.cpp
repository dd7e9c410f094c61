#include "core/notifications/notifications_service.h"

#include "backend/backend.h"
#include "backend/firestore.h"
#include "backend/messaging.h"
#include "base/environment.h"
#include "base/log.h"
#include "core/calls/callkit_service.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/firestore_paths.h"

NotificationsService::NotificationsService() : backend_(backend::Backend::instance()) {}

NotificationsService& NotificationsService::instance() {
    return base::Environment::current().get<NotificationsService>();
}

QCoro::Task<> NotificationsService::initForSignedInUser() {
    if (!currentUid(backend_)) co_return;
    base::log(QStringLiteral("[fcm] push unsupported on this desktop OS — skipping setup"));
}

QCoro::Task<> NotificationsService::clearForSignedOutUser() {
    const std::optional<QString> me = currentUid(backend_);
    if (!me) co_return;
    backend::Messaging& messaging = backend_.messaging();
    try {
        const QString token = co_await messaging.getToken();
        if (!token.isEmpty()) {
            // The token names a document: one that cannot be a path segment ends the clean-up.
            if (!FirestorePaths::isValidId(token)) co_return;
            co_await FirestorePaths::current()
                .user(*me)
                .collection(QStringLiteral("push_tokens"))
                .doc(token)
                .remove();
        }
        co_await messaging.deleteToken();
    } catch (...) {
        // Best effort: the desktop has no token, so the first step already fails here.
    }
}

QCoro::Task<> NotificationsService::backgroundHandler(QString messageId,
                                                      QMap<QString, QString> data) {
    const QString kind = data.value(QStringLiteral("kind"));
    base::log(QStringLiteral("[fcm bg] ") + messageId + u' ' + kind);
    if (kind == QLatin1String("incoming_call") || kind == QLatin1String("call_cancelled")) {
        co_await callkitFcmBackgroundHandler(data);
    }
}
