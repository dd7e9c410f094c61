#pragma once

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QString>
#include <functional>
#include <optional>

#include "backend/errors.h"
#include "base/date_time.h"
#include "base/stream.h"

namespace backend {

// The signed-in account as the authentication service reports it.
struct AuthUser {
    QString uid;
    bool isAnonymous = false;
    QString phoneNumber;  // E.164, empty when none
    QString email;        // empty when none
    std::optional<base::DateTime> creationTime;
    std::optional<base::DateTime> lastSignInTime;

    friend bool operator==(const AuthUser&, const AuthUser&) = default;
};

// What phone verification hands back: the id of the sent code and the code typed.
struct PhoneCredential {
    QString verificationId;
    QString smsCode;
};

struct IdTokenResult {
    QString token;  // a secret: never logged or shown
    base::DateTime issuedAt;
    base::DateTime expirationTime;
    base::DateTime authTime;
    QString signInProvider;  // "phone", "password", "custom", "anonymous"
    // What the backend put in the token beside the identity: "linkId" names the pairing a
    // linked computer's session came from.
    QMap<QString, QString> claims;
};

// The four answers of a phone verification request.
struct PhoneVerificationCallbacks {
    std::function<void(const QString& verificationId, std::optional<int> resendToken)> codeSent;
    std::function<void(const AuthError& error)> verificationFailed;
    std::function<void(const PhoneCredential& credential)> verificationCompleted;
    std::function<void(const QString& verificationId)> codeAutoRetrievalTimeout;
};

// The authentication client. Failures are AuthError with the codes the sign-in screens
// tell apart ("invalid-verification-code", "session-expired", "too-many-requests",
// "invalid-phone-number", "wrong-password", "user-not-found", "invalid-credential",
// "email-already-in-use", "weak-password", "invalid-email", "requires-recent-login",
// "credential-already-in-use", "network-request-failed", ...).
class Auth {
public:
    virtual ~Auth() = default;

    [[nodiscard]] virtual std::optional<AuthUser> currentUser() const = 0;
    // The current state first, then every sign-in and sign-out.
    [[nodiscard]] virtual base::Stream<std::optional<AuthUser>> authStateChanges() = 0;

    virtual QCoro::Task<AuthUser> signInAnonymously() = 0;
    virtual QCoro::Task<AuthUser> signInWithCustomToken(QString token) = 0;
    // Sends a one-time code; the answer arrives through the callbacks. The task ends when
    // the request was accepted (or fails when it was refused outright).
    virtual QCoro::Task<> verifyPhoneNumber(
        QString phoneE164, PhoneVerificationCallbacks callbacks,
        std::optional<int> forceResendingToken = std::nullopt,
        base::Millis autoRetrievalTimeout = base::Millis(30000)) = 0;
    virtual QCoro::Task<AuthUser> signInWithPhoneCredential(PhoneCredential credential) = 0;
    virtual QCoro::Task<AuthUser> createUserWithEmailAndPassword(QString email,
                                                                 QString password) = 0;
    virtual QCoro::Task<AuthUser> signInWithEmailAndPassword(QString email, QString password) = 0;
    virtual QCoro::Task<> sendPasswordResetEmail(QString email) = 0;
    virtual QCoro::Task<> signOut() = 0;
    // Fails with "requires-recent-login" when the last sign-in is too old.
    virtual QCoro::Task<> deleteCurrentUser() = 0;
    // Moves the signed-in account to the verified number; "credential-already-in-use" when
    // another account has it.
    virtual QCoro::Task<> updatePhoneNumber(PhoneCredential credential) = 0;
    virtual QCoro::Task<IdTokenResult> getIdTokenResult(bool forceRefresh = false) = 0;
};

}  // namespace backend
