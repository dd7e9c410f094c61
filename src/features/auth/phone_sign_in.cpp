/*
 * Carries a phone credential through to the route that follows sign-in. complete() runs the steps
 * in order and lets exceptions reach its caller; callbacks() wraps the handlers of a screen state
 * so that they are skipped once their owner is gone. A credential that arrives by itself goes
 * through completeAutomatically(), which uses the same complete() but keeps failures quiet.
 */
#include "features/auth/phone_sign_in.h"

#include <QObject>
#include <QPointer>

#include "base/async.h"

QCoro::Task<QString> PhoneSignIn::complete(backend::Auth* auth, SignInSteps steps,
                                           backend::PhoneCredential credential) {
    // The order matters: if this throws, no flag is written, no record is touched and push is not
    // started.
    co_await auth->signInWithPhoneCredential(credential);
    co_await steps.markWasSignedIn();
    // The route depends on this record, so it is awaited, while push set-up after it is only
    // started and does not delay the route.
    const FsUser user = co_await steps.upsertUser();
    steps.startNotifications();
    co_return SignInSteps::routeFor(user);
}

backend::PhoneVerificationCallbacks PhoneSignIn::callbacks(QObject* owner, backend::Auth& auth,
                                                           SignInSteps steps, CodeSent codeSent,
                                                           Failed failed, SignedIn signedIn,
                                                           QString tag) {
    // Turns null when the owner is destroyed, so a late answer from the service finds nothing to
    // call.
    const QPointer<QObject> guard(owner);
    backend::PhoneVerificationCallbacks out;
    out.codeSent = [guard, codeSent](const QString& verificationId,
                                     std::optional<int> resendToken) {
        if (guard && codeSent) codeSent(verificationId, resendToken);
    };
    out.verificationFailed = [guard, failed](const backend::AuthError& error) {
        if (guard && failed) failed(error);
    };
    backend::Auth* service = &auth;
    out.verificationCompleted = [guard, service, steps, signedIn,
                                 tag](const backend::PhoneCredential& credential) {
        // With the owner gone no sign-in is begun. One already running goes on to its end, but its
        // route is not reported.
        if (!guard) return;
        base::runDetached(completeAutomatically(guard, service, steps, credential, signedIn), tag);
    };
    // A timeout changes nothing here: the member can still type the code.
    out.codeAutoRetrievalTimeout = [](const QString&) {};
    return out;
}

QCoro::Task<> PhoneSignIn::completeAutomatically(QObject* owner, backend::Auth* auth,
                                                 SignInSteps steps,
                                                 backend::PhoneCredential credential,
                                                 SignedIn signedIn) {
    // A guard of its own, since the owner may be destroyed during the wait below and the plain
    // pointer would not show it.
    const QPointer<QObject> guard(owner);
    QString route;
    try {
        route = co_await complete(auth, steps, credential);
    } catch (...) {
        co_return;  // the typed code remains the way in
    }
    if (guard && signedIn) signedIn(route);
}
