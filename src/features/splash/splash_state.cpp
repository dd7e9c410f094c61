/*
 * Chooses the first route after launch and announces it once. decideRoute() reads the local
 * signed-in flag, waits for the stored session if the flag is set, then syncs the profile within a
 * short limit and falls back to home when that fails. The sign-in button can settle the route
 * during these waits, so route_ doubles as a latch: code resuming after a wait stops if it is no
 * longer empty. Static coroutines do the session work, so they don't depend on the splash still
 * existing.
 */
#include "features/splash/splash_state.h"

#include <QPointer>

#include "backend/auth.h"
#include "backend/backend.h"
#include "base/async.h"
#include "base/log.h"
#include "base/promise.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/route_paths.h"
#include "features/splash/splash_services.h"

namespace {

using MaybeUser = std::optional<backend::AuthUser>;

// Wraps the promise in a task so that it can be given to withTimeout. Copies of the promise share
// one outcome, which is how the listener's copies end this wait.
QCoro::Task<MaybeUser> awaitUser(base::Promise<MaybeUser> promise) {
    co_return co_await promise;
}

}  // namespace

SplashState::SplashState(QObject* parent)
    : QObject(parent),
      auth_(backend::Backend::instance().auth()),
      services_(SplashServices::instance()) {}

void SplashState::start() {
    base::runDetached(decideRoute(), QStringLiteral("[splash] "));
}

QCoro::Task<> SplashState::decideRoute() {
    // The page may close during any await below, so this pointer is tested before members are used
    // again. The two pointers that follow are held in the coroutine frame for the same reason.
    QPointer<SplashState> self(this);
    backend::Auth* auth = &auth_;
    SplashServices* services = &services_;
    const bool wasSignedIn = co_await services->wasSignedInBefore();
    if (!self) co_return;
    base::log(QStringLiteral("[splash] wasSignedInBefore=") +
              (wasSignedIn ? QStringLiteral("true") : QStringLiteral("false")));
    // Without the flag restoredUser() doesn't wait, so the button is not needed. With it, a
    // session back after 3 s stops the timer unseen, while one taking 20 s has the button offered
    // from 8 s on.
    if (wasSignedIn) scheduleSignInButton();

    const MaybeUser user = co_await restoredUser(auth, services, wasSignedIn);
    if (!self || !route_.isEmpty()) co_return;
    // A desktop waiting for pairing holds an anonymous identity: it is no member yet.
    if (!user || user->isAnonymous) {
        choose(route_paths::kMacLink, false);
        co_return;
    }

    services->initNotificationsForSignedInUser();
    try {
        // Bounds how long the profile can hold up the first page: after 1.2 s the timeout lands in
        // the handler below and the member goes home without the facts.
        const AuthRouteFacts facts =
            co_await base::withTimeout(services->touchPresenceOnSignedInBoot(), kProfileSyncLimit,
                                       QStringLiteral("profile sync"));
        if (!self || !route_.isEmpty()) co_return;
        choose(AppRoutes::afterAuth(facts), true);
        co_return;
    } catch (const std::exception& e) {
        if (!self || !route_.isEmpty()) co_return;
        base::log(QStringLiteral("[splash] offline boot — skipping profile sync (") +
                  base::errorText(e) + u')');
    }
    // Best effort: the member is already on their way home.
    base::runDetached(services->touchPresenceOnSignedInBoot(),
                      QStringLiteral("[splash] presence "));
    choose(route_paths::kHome, true);
}

QCoro::Task<MaybeUser> SplashState::restoredUser(backend::Auth* auth, SplashServices* services,
                                                 bool wasSignedIn) {
    if (MaybeUser current = auth->currentUser()) {
        // Detached because the probe only writes to the log; the restored user is accepted
        // whatever it finds.
        base::runDetached(probeToken(auth, current->uid), QStringLiteral("[splash] token check "));
        co_return current;
    }
    if (!wasSignedIn) {
        base::log(
            QStringLiteral("[splash] wasSignedIn flag is false — not waiting for auth-restore"));
        co_return std::nullopt;
    }
    base::log(
        QStringLiteral("[splash] wasSignedIn=true — waiting for Firebase Auth to restore the "
                       "persisted session (up to 90s)…"));
    base::Promise<MaybeUser> restored;
    base::Subscription subscription = auth->authStateChanges().listen(
        [restored](const MaybeUser& user) mutable {
            // A null user is no answer while the session is still being restored, so the wait goes
            // on. Once the promise is settled, further events are ignored.
            if (!user || restored.isDone()) return;
            base::log(QStringLiteral("[splash] auth-state restored uid=") + user->uid);
            restored.resolve(user);
        },
        [restored](std::exception_ptr error) mutable { restored.reject(error); });
    std::optional<QString> failure;
    bool timedOut = false;
    MaybeUser user;
    try {
        user = co_await base::withTimeout(awaitUser(restored), kRestoreWait,
                                          QStringLiteral("auth restore"));
    } catch (const base::TimeoutError&) {
        timedOut = true;
    } catch (const std::exception& e) {
        failure = base::errorText(e);
    }
    // Cancelled before the promise is settled by hand, so the listener is out of the way by then.
    subscription.cancel();
    restored.resolve(std::nullopt);  // lets the abandoned wait finish
    if (user) co_return user;
    if (failure) {
        base::log(QStringLiteral("[splash] auth-restore listener errored: ") + *failure);
        co_return auth->currentUser();
    }
    if (timedOut) {
        // The session may have come back without an event reaching the listener, so the current
        // user is asked once more before the flag is given up.
        if (MaybeUser late = auth->currentUser()) {
            base::log(
                QStringLiteral(
                    "[splash] auth-state listener timed out but currentUser is now non-null uid=") +
                late->uid + QStringLiteral(" — using it."));
            co_return late;
        }
        base::log(
            QStringLiteral("[splash] !! auth-restore TIMED OUT after 90s and currentUser is still "
                           "null. The persisted credential "
                           "genuinely did not restore. Most common cause for this device: the "
                           "Firebase Auth user record was deleted "
                           "server-side (scripts/wipe-all-data). A fresh OTP sign-in is the only "
                           "recovery path. Also consider: did you "
                           "uninstall + reinstall? That clears the wasSignedIn flag and would have "
                           "routed to /phone faster."));
        // With the flag gone, the next launch goes to pairing without another 90 s wait, unless a
        // current user is there at once.
        services->clearWasSignedIn();
    }
    co_return std::nullopt;
}

// The uid is taken by value because the task runs detached and may outlive the caller's user
// object. Failures end in the log and change no route.
QCoro::Task<> SplashState::probeToken(backend::Auth* auth, QString uid) {
    try {
        const backend::IdTokenResult token = co_await base::withTimeout(
            auth->getIdTokenResult(false), kTokenProbeLimit, QStringLiteral("token probe"));
        // The token itself is a secret: only its times are logged.
        base::log(QStringLiteral("[splash] FirebaseAuth restored uid=") + uid +
                  QStringLiteral("  tokenIssuedAt=") + token.issuedAt.toIsoString() +
                  QStringLiteral("  expiresAt=") + token.expirationTime.toIsoString());
    } catch (const backend::AuthError& e) {
        base::log(
            QStringLiteral("[splash] !! token-refresh failed code=") + e.code() +
            QStringLiteral(" msg=") + e.text() +
            QStringLiteral(
                ". Most common cause: server called revokeRefreshTokens(uid). Fix: deploy latest "
                "functions, then OTP-sign-in fresh."));
    } catch (const std::exception& e) {
        base::log(QStringLiteral("[splash] token-refresh probe failed: ") + base::errorText(e));
    }
}

void SplashState::scheduleSignInButton() {
    signInButtonTimer_.stop();
    signInButtonTimer_.start(kSignInButtonDelay, [this] {
        // The flag is only ever set, so the signal is emitted at most once in this object's life.
        if (showSignInButton_) return;
        showSignInButton_ = true;
        emit showSignInButtonChanged(true);
    });
}

void SplashState::manualSignIn() {
    // A click that arrives after a route was chosen must not send the member elsewhere.
    if (!route_.isEmpty()) return;
    base::log(QStringLiteral("[splash] user tapped manual sign-in — abandoning auth-restore wait"));
    services_.clearWasSignedIn();
    choose(route_paths::kMacLink, false);
}

void SplashState::choose(const QString& path, bool drainShares) {
    // Stored before the signal so that slots can read route() and a suspended decideRoute() finds
    // it taken. The emit comes last because a receiver may navigate away from the page that owns
    // this object.
    route_ = path;
    signInButtonTimer_.stop();
    emit routeChosen(path, drainShares);
}
