/*
 * Puts a latch in front of an embedded backend's sign-in calls and builds a test fixture around
 * it. A sign-in or code request made through the latch is counted, then either passes straight to
 * the wrapped authentication or stays suspended until release(). The fixture's own signIn() goes
 * to the embedded authentication directly, so the latch does not stop it. settle() drains queued
 * work, and the destructor uses it after releasing the latch.
 */
#include "signin_support.h"

#include <QCoreApplication>

#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "backend/local/outbox.h"
#include "testing/wait.h"

namespace signin_testing {

void HeldAuth::hold() {
    held_ = true;
}

void HeldAuth::release() {
    held_ = false;
    // The list is moved out before anything is resolved: if a resumed request leads to a new hold
    // and a new waiter, that waiter lands in the emptied member, not in the list being walked.
    const QList<base::Promise<void>> waiting = std::exchange(waiting_, {});
    for (base::Promise<void> p : waiting) p.resolve();
}

QCoro::Task<> HeldAuth::gate() {
    // Counted before the latch is looked at, so requests that pass straight through count too.
    ++started_;
    if (!held_) co_return;
    base::Promise<void> latch;
    // The list holds a copy of the promise. release() resolves that copy while this coroutine
    // awaits the local one, so copies have to share one state.
    waiting_.append(latch);
    co_await latch;
}

QCoro::Task<backend::AuthUser> HeldAuth::signInAnonymously() {
    co_await gate();
    co_return co_await inner_.signInAnonymously();
}

QCoro::Task<backend::AuthUser> HeldAuth::signInWithCustomToken(QString token) {
    co_await gate();
    co_return co_await inner_.signInWithCustomToken(token);
}

QCoro::Task<> HeldAuth::verifyPhoneNumber(QString phoneE164,
                                          backend::PhoneVerificationCallbacks callbacks,
                                          std::optional<int> forceResendingToken,
                                          base::Millis autoRetrievalTimeout) {
    // Recorded ahead of the gate, so a test can read the number while the request is still held.
    verifiedNumbers.append(phoneE164);
    co_await gate();
    co_await inner_.verifyPhoneNumber(phoneE164, callbacks, forceResendingToken,
                                      autoRetrievalTimeout);
}

QCoro::Task<backend::AuthUser> HeldAuth::signInWithPhoneCredential(
    backend::PhoneCredential credential) {
    co_await gate();
    co_return co_await inner_.signInWithPhoneCredential(credential);
}

QCoro::Task<backend::AuthUser> HeldAuth::createUserWithEmailAndPassword(QString email,
                                                                        QString password) {
    co_await gate();
    co_return co_await inner_.createUserWithEmailAndPassword(email, password);
}

QCoro::Task<backend::AuthUser> HeldAuth::signInWithEmailAndPassword(QString email,
                                                                    QString password) {
    co_await gate();
    co_return co_await inner_.signInWithEmailAndPassword(email, password);
}

SignInTest::SignInTest() : scope_(t.env()) {
    auto local = std::make_shared<backend::local::LocalBackend>(
        t.backendFolder() + QStringLiteral("/backend"),
        backend::local::LocalBackend::Options{t.sessionFile()});
    held_ = std::make_shared<HeldBackend>(std::move(local));
    t.env().provide<backend::Backend>(std::static_pointer_cast<backend::Backend>(held_));
}

QString SignInTest::signIn(const QString& phone) {
    backend::local::LocalAuth& auth = local().localAuth();
    const QString uid = auth.ensurePhoneAccount(phone);
    testing_support::await(auth.signInWithCustomToken(auth.mintCustomToken(uid)));
    settle();
    return uid;
}

SignInTest::~SignInTest() {
    // Runs while the members still exist, so resumed requests find the latch and the backend
    // alive.
    auth().release();
    settle();
}

QString SignInTest::lastCodeSentTo(const QString& phone) {
    const auto messages = local().localAuth().outbox().messages();
    // Searched from the back so the latest message wins. The code is the first six characters of
    // its text; a number with no message gives an empty string.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (it->to == phone) return it->text.left(6);
    }
    return {};
}

SignInTest::Grant SignInTest::grantFor(const QString& phone) {
    backend::local::LocalAuth& auth = local().localAuth();
    const QString uid = auth.ensurePhoneAccount(phone);
    return {uid, auth.mintCustomToken(uid)};
}

void SignInTest::settle() {
    testing_support::pump();
    // Deferred deletions are sent explicitly because plain event processing can leave them queued;
    // the second pump runs whatever the destructors posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    testing_support::pump();
}

}  // namespace signin_testing
