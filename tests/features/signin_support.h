#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>

#include "backend/auth.h"
#include "backend/backend.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "base/promise.h"
#include "testing/qt_print.h"
#include "testing/test_environment.h"

namespace signin_testing {

// A UTF-8 literal as a string.
inline QString text(const char* s) {
    return QString::fromUtf8(s);
}

// The embedded authentication with a latch on its requests: while held, every sign-in
// (anonymous, custom token, phone code, e-mail) and every request for an SMS code waits
// until release(), so a test can act while one is under way.
class HeldAuth final : public backend::Auth {
public:
    explicit HeldAuth(backend::Auth& inner) : inner_(inner) {}

    void hold();
    void release();
    // Held requests started so far (sign-ins and code requests).
    [[nodiscard]] int signInsStarted() const { return started_; }

    [[nodiscard]] std::optional<backend::AuthUser> currentUser() const override {
        return inner_.currentUser();
    }
    [[nodiscard]] base::Stream<std::optional<backend::AuthUser>> authStateChanges() override {
        return inner_.authStateChanges();
    }
    QCoro::Task<backend::AuthUser> signInAnonymously() override;
    QCoro::Task<backend::AuthUser> signInWithCustomToken(QString token) override;
    QCoro::Task<> verifyPhoneNumber(QString phoneE164,
                                    backend::PhoneVerificationCallbacks callbacks,
                                    std::optional<int> forceResendingToken,
                                    base::Millis autoRetrievalTimeout) override;
    QCoro::Task<backend::AuthUser> signInWithPhoneCredential(
        backend::PhoneCredential credential) override;
    QCoro::Task<backend::AuthUser> createUserWithEmailAndPassword(QString email,
                                                                  QString password) override;
    QCoro::Task<backend::AuthUser> signInWithEmailAndPassword(QString email,
                                                              QString password) override;
    QCoro::Task<> sendPasswordResetEmail(QString email) override {
        return inner_.sendPasswordResetEmail(email);
    }
    QCoro::Task<> signOut() override { return inner_.signOut(); }
    QCoro::Task<> deleteCurrentUser() override { return inner_.deleteCurrentUser(); }
    QCoro::Task<> updatePhoneNumber(backend::PhoneCredential credential) override {
        return inner_.updatePhoneNumber(credential);
    }
    QCoro::Task<backend::IdTokenResult> getIdTokenResult(bool forceRefresh) override {
        return inner_.getIdTokenResult(forceRefresh);
    }

    // Phone verification requests seen, in order.
    QStringList verifiedNumbers;

private:
    QCoro::Task<> gate();

    backend::Auth& inner_;
    bool held_ = false;
    QList<base::Promise<void>> waiting_;
    int started_ = 0;
};

// An embedded backend with HeldAuth in front of its authentication.
class HeldBackend final : public backend::Backend {
public:
    explicit HeldBackend(std::shared_ptr<backend::local::LocalBackend> inner)
        : inner_(std::move(inner)), auth_(inner_->auth()) {}

    [[nodiscard]] backend::Firestore& firestore() override { return inner_->firestore(); }
    [[nodiscard]] backend::Auth& auth() override { return auth_; }
    [[nodiscard]] backend::Storage& storage() override { return inner_->storage(); }
    [[nodiscard]] backend::Functions& functions() override { return inner_->functions(); }
    [[nodiscard]] backend::Messaging& messaging() override { return inner_->messaging(); }
    [[nodiscard]] HeldAuth& heldAuth() { return auth_; }
    [[nodiscard]] backend::local::LocalBackend& local() { return *inner_; }

private:
    std::shared_ptr<backend::local::LocalBackend> inner_;
    HeldAuth auth_;
};

// A test environment whose authentication can be held, current for the fixture's life. Its
// backend replaces the environment's own (on the same store): use local() and admin(),
// not t.backend(), t.admin() or t.signIn().
class SignInTest : public ::testing::Test {
protected:
    SignInTest();
    ~SignInTest() override;

    [[nodiscard]] HeldAuth& auth() { return held_->heldAuth(); }
    [[nodiscard]] backend::local::LocalBackend& local() { return held_->local(); }
    // The stand-in's own access to the store, past the rules.
    [[nodiscard]] backend::Firestore& admin() { return local().adminFirestore(); }
    // Signs this desktop in to the account of the number (created when missing); its uid.
    QString signIn(const QString& phone);
    [[nodiscard]] std::optional<backend::AuthUser> currentUser() {
        return local().auth().currentUser();
    }
    // The last one-time code the backend sent to the number (from its outbox).
    [[nodiscard]] QString lastCodeSentTo(const QString& phone);
    // The account of the number (created when missing) and a custom token that signs it in.
    struct Grant {
        QString uid;
        QString token;
    };
    [[nodiscard]] Grant grantFor(const QString& phone);
    // Runs queued work and deferred deletions.
    static void settle();

    testing_support::TestEnvironment t;
    base::Environment::Scope scope_;
    std::shared_ptr<HeldBackend> held_;
};

}  // namespace signin_testing
