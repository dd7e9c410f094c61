/*
 * Follows the signed-in account and its member record, and turns both into signals for a screen.
 * start() listens to the account state; each change of uid restarts the record stream in
 * followMe(), whose events refresh user_ and ask at most once to leave. Sign-out and the support
 * mail run as detached coroutines, which look at a QPointer after their waits before they touch
 * the object again.
 */
#include "features/onboarding/verification_pending_state.h"

#include <QPointer>
#include <QStringList>

#include "backend/auth.h"
#include "backend/backend.h"
#include "backend/deployment.h"
#include "base/async.h"
#include "base/errors.h"
#include "base/log.h"
#include "core/firestore/users_repo.h"
#include "core/navigation/route_paths.h"
#include "platform/url_launcher.h"

namespace {

// As a URI component: everything but letters, digits and -_.!~*'() is escaped.
QByteArray component(const QString& text) {
    // Qt leaves letters, digits and "-._~" alone by itself, so only the five other marks are
    // listed. A space becomes %20 and a newline %0A.
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()"));
}

}  // namespace

VerificationPendingState::VerificationPendingState(QObject* parent)
    : QObject(parent),
      auth_(backend::Backend::instance().auth()),
      users_(UsersRepo::instance()),
      launcher_(platform::UrlLauncher::instance()) {}

void VerificationPendingState::start() {
    // The record stream follows one uid; a sign-in or sign-out elsewhere starts it anew, so
    // that a signed-out screen shows no one's record.
    account_ = auth_.authStateChanges().listen(
        [this](const std::optional<backend::AuthUser>& account) {
            const std::optional<QString> uid =
                account ? std::optional<QString>(account->uid) : std::nullopt;
            // Two layers of optional: the outer one is empty until the first account event, the
            // inner one when nobody is signed in. A first event of "signed out" therefore still
            // calls followMe(), while a repeated event for the same uid leaves the running stream
            // alone.
            if (followed_ && *followed_ == uid) return;
            followed_ = uid;
            followMe();
        },
        [](std::exception_ptr failure) {
            base::log(QStringLiteral("[verification-pending] account state failed: ") +
                      base::errorText(failure));
        });
}

void VerificationPendingState::followMe() {
    // The old stream is cancelled before the record is cleared, so that listeners of changed() see
    // an empty record and not the previous account's.
    me_.cancel();
    if (user_) {
        user_.reset();
        emit changed();
    }
    me_ = users_.watchMe().listen(
        [this](const std::optional<FsUser>& user) {
            user_ = user;
            emit changed();
            // leaving_ is set before the signal and never cleared, so further verified records do
            // not ask to leave a second time.
            if (user_ && user_->verified && !leaving_) {
                leaving_ = true;
                emit verified();
            }
        },
        [](std::exception_ptr failure) {
            base::log(QStringLiteral("[verification-pending] watching my record failed: ") +
                      base::errorText(failure));
        });
}

QString VerificationPendingState::greeting() const {
    // A name of nothing but spaces trims to empty and is greeted like a missing record.
    const QString name = user_ ? user_->displayName.trimmed() : QString();
    return QStringLiteral("Hi ") + (name.isEmpty() ? QStringLiteral("there") : name) + u',';
}

void VerificationPendingState::signOut() {
    // signingOut_ falls back to false only after a failure. After a success it stays set, so
    // another call has no effect while the route changes.
    if (signingOut_) return;
    signingOut_ = true;
    emit changed();
    base::runDetached(runSignOut(), QStringLiteral("[verification-pending] "));
}

QCoro::Task<> VerificationPendingState::runSignOut() {
    // The object may be gone after any wait. The services are therefore reached through local
    // pointers, and self is tested before a member is used.
    QPointer<VerificationPendingState> self(this);
    UsersRepo* users = &users_;
    backend::Auth* auth = &auth_;
    try {
        // The account is signed out last, so the first two steps still run as the signed-in user.
        // A throw in one step skips those after it.
        co_await users->markOffline();
        co_await users->forgetLocalSession();
        co_await auth->signOut();
    } catch (const std::exception& e) {
        // The screen stays; a second try is possible.
        base::log(QStringLiteral("[verification-pending] sign-out failed: ") + base::errorText(e));
        if (!self) co_return;
        signingOut_ = false;
        emit changed();
        co_return;
    }
    if (self) emit goRoute(route_paths::kPhone);
}

QUrl VerificationPendingState::supportMailLink(const QString& contactEmail, const QString& phone,
                                               const QString& uid) {
    const QStringList body{
        QStringLiteral("Hi Zelqo team,"),
        QString(),
        QStringLiteral("I am waiting for account verification."),
        QString(),
        QStringLiteral("Phone: ") + phone,
        QStringLiteral("UID: ") + uid,
        QString(),
        QStringLiteral("Please verify my account."),
        QString(),
        QStringLiteral("Thanks."),
    };
    // The whole body is encoded as one component, so a "+" or "&" in a value cannot be taken for
    // link syntax: "+1555" goes in as "%2B1555".
    const QByteArray link = QByteArrayLiteral("mailto:") + contactEmail.toUtf8() +
                            QByteArrayLiteral("?subject=") +
                            component(QStringLiteral("Verification help")) +
                            QByteArrayLiteral("&body=") + component(body.join(u'\n'));
    // The bytes are already percent-encoded, hence fromEncoded().
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

QUrl VerificationPendingState::supportMailLink() const {
    const std::optional<backend::AuthUser> account = auth_.currentUser();
    return supportMailLink(backend::Deployment::instance().contactEmail(),
                           account ? account->phoneNumber : QString(),
                           account ? account->uid : QString());
}

void VerificationPendingState::emailSupport() {
    const QUrl link = supportMailLink();
    base::runDetached(runEmailSupport(link, backend::Deployment::instance().contactEmail()),
                      QStringLiteral("[verification-pending] support mail "));
}

// Link and address come by value, so the coroutine keeps its own copies across the waits.
QCoro::Task<> VerificationPendingState::runEmailSupport(QUrl link, QString contactEmail) {
    QPointer<VerificationPendingState> self(this);
    platform::UrlLauncher* launcher = &launcher_;
    try {
        base::log(QStringLiteral("[verification-pending] open mailto: ") +
                  link.toString(QUrl::FullyEncoded));
        if (co_await launcher->canOpen(link, platform::LinkKind::email))
            co_await launcher->open(link, platform::LinkKind::email);
    } catch (...) {
        // Best effort: the snack bar below names the address anyway.
    }
    // Reached whether the mail program opened, was not available or threw.
    if (self) emit snackBar(QStringLiteral("Email ") + contactEmail + QStringLiteral(" for help"));
}
