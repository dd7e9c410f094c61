#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <optional>

#include "backend/auth.h"
#include "features/auth/sign_in_steps.h"

class QObject;

// What follows a phone credential, typed on the code screen or completed by the service on
// its own, and the callbacks of a verification that lead to it: one path for both sign-in
// states, so that the two ways in cannot drift apart.
class PhoneSignIn final {
public:
    PhoneSignIn() = delete;

    using CodeSent =
        std::function<void(const QString& verificationId, std::optional<int> resendToken)>;
    using Failed = std::function<void(const backend::AuthError& error)>;
    using SignedIn = std::function<void(const QString& route)>;

    // Signs in with the credential, then the steps of every sign-in; the route for my record.
    [[nodiscard]] static QCoro::Task<QString> complete(backend::Auth* auth, SignInSteps steps,
                                                       backend::PhoneCredential credential);

    // The callbacks reach `owner` only while it lives. A verification completed without a
    // code signs in at once; when that fails the typed code stays the way in.
    [[nodiscard]] static backend::PhoneVerificationCallbacks callbacks(
        QObject* owner, backend::Auth& auth, SignInSteps steps, CodeSent codeSent, Failed failed,
        SignedIn signedIn, QString tag);

private:
    [[nodiscard]] static QCoro::Task<> completeAutomatically(QObject* owner, backend::Auth* auth,
                                                             SignInSteps steps,
                                                             backend::PhoneCredential credential,
                                                             SignedIn signedIn);
};
