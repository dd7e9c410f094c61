#include "core/devices/unlink_notice.h"

#include "backend/auth.h"
#include "backend/backend.h"
#include "base/async.h"
#include "base/environment.h"
#include "base/log.h"

UnlinkNotice::UnlinkNotice() : auth_(backend::Backend::instance().auth()) {}

UnlinkNotice& UnlinkNotice::instance() {
    return base::Environment::current().get<UnlinkNotice>();
}

void UnlinkNotice::start() {
    if (started_) return;
    started_ = true;
    authSub_ = auth_.authStateChanges().listen(
        [this](const std::optional<backend::AuthUser>& user) {
            const QString uid = user && !user->isAnonymous ? user->uid : QString();
            Follow& f = *follow_;
            if (uid == f.uid) return;
            if (!f.uid.isEmpty() && f.linked && f.ownSignOuts == 0) {
                base::log(QStringLiteral("[unlink] the session of this linked computer ended"));
                f.pending = true;
            }
            f.uid = uid;
            f.linked = false;
            if (!uid.isEmpty()) {
                f.pending = false;  // signed in again: nothing left to explain
                base::runDetached(readLink(follow_, &auth_, uid),
                                  QStringLiteral("[unlink] reading the session's link "));
            }
        },
        [](const std::exception_ptr&) {});
}

QCoro::Task<> UnlinkNotice::readLink(std::weak_ptr<Follow> follow, backend::Auth* auth,
                                     QString uid) {
    bool linked = false;
    try {
        const backend::IdTokenResult token = co_await auth->getIdTokenResult(false);
        linked = !token.claims.value(QStringLiteral("linkId")).isEmpty();
    } catch (const backend::AuthError& e) {
        // Refused because the link is already gone: the sign-out is on its way.
        linked = e.code() == QLatin1String("user-token-expired");
    } catch (const std::exception&) {
        co_return;
    }
    const std::shared_ptr<Follow> f = follow.lock();
    if (!f || f->uid != uid) co_return;
    f->linked = linked;
}

UnlinkNotice::OwnSignOut::OwnSignOut(UnlinkNotice& notice) : notice_(notice) {
    ++notice_.follow_->ownSignOuts;
}

UnlinkNotice::OwnSignOut::~OwnSignOut() {
    --notice_.follow_->ownSignOuts;
}

void UnlinkNotice::noteEndedWhileClosed() {
    follow_->pending = true;
}

std::optional<QString> UnlinkNotice::take() {
    if (!follow_->pending) return std::nullopt;
    follow_->pending = false;
    return QString::fromLatin1(kText);
}
