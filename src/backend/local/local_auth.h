#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "backend/auth.h"
#include "backend/local/rules.h"

namespace backend::local {

class Engine;

// The authentication service of the embedded backend: accounts live in the shared
// database; the signed-in account is this client's own.
class LocalAuth final : public Auth {
public:
    explicit LocalAuth(std::shared_ptr<Engine> engine);
    ~LocalAuth() override;

    [[nodiscard]] std::optional<AuthUser> currentUser() const override;
    [[nodiscard]] base::Stream<std::optional<AuthUser>> authStateChanges() override;

    QCoro::Task<AuthUser> signInAnonymously() override;
    QCoro::Task<AuthUser> signInWithCustomToken(QString token) override;
    QCoro::Task<> verifyPhoneNumber(QString phoneE164, PhoneVerificationCallbacks callbacks,
                                    std::optional<int> forceResendingToken, base::Millis autoRetrievalTimeout) override;
    QCoro::Task<AuthUser> signInWithPhoneCredential(PhoneCredential credential) override;
    QCoro::Task<AuthUser> createUserWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<AuthUser> signInWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<> sendPasswordResetEmail(QString email) override;
    QCoro::Task<> signOut() override;
    QCoro::Task<> deleteCurrentUser() override;
    QCoro::Task<> updatePhoneNumber(PhoneCredential credential) override;
    QCoro::Task<IdTokenResult> getIdTokenResult(bool forceRefresh) override;

    // The identity the other services of this client act for.
    [[nodiscard]] Identity identity() const;

    // The stand-in's own powers: an account for a phone number (created when missing) and
    // a single-use custom token that signs it in.
    [[nodiscard]] QString ensurePhoneAccount(const QString& phoneE164);
    [[nodiscard]] QString mintCustomToken(const QString& uid, base::Millis lifetime = base::Millis(5 * 60 * 1000));

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace backend::local
