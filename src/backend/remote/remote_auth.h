#pragma once

#include <QCborMap>
#include <QHash>
#include <QObject>
#include <map>
#include <memory>

#include "backend/auth.h"

namespace backend::remote {

class ServerLink;

// The authentication service as the backend's server runs it for this client's connection.
// The signed-in account is the server's word: it arrives with the welcome and with every
// change, and currentUser() answers from it. A request cut off by a lost connection fails
// with "network-request-failed".
class RemoteAuth final : public QObject, public Auth {
    Q_OBJECT

public:
    explicit RemoteAuth(ServerLink& link, QObject* parent = nullptr);
    ~RemoteAuth() override;

    [[nodiscard]] std::optional<AuthUser> currentUser() const override { return user_; }
    [[nodiscard]] base::Stream<std::optional<AuthUser>> authStateChanges() override;

    QCoro::Task<AuthUser> signInAnonymously() override;
    QCoro::Task<AuthUser> signInWithCustomToken(QString token) override;
    QCoro::Task<> verifyPhoneNumber(QString phoneE164, PhoneVerificationCallbacks callbacks,
                                    std::optional<int> forceResendingToken,
                                    base::Millis autoRetrievalTimeout) override;
    QCoro::Task<AuthUser> signInWithPhoneCredential(PhoneCredential credential) override;
    QCoro::Task<AuthUser> createUserWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<AuthUser> signInWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<> sendPasswordResetEmail(QString email) override;
    QCoro::Task<> signOut() override;
    QCoro::Task<> deleteCurrentUser() override;
    QCoro::Task<> updatePhoneNumber(PhoneCredential credential) override;
    QCoro::Task<IdTokenResult> getIdTokenResult(bool forceRefresh) override;

    // Whether the session this instance kept was ended by the backend while it was closed.
    [[nodiscard]] bool storedSessionEnded() const { return storedSessionEnded_; }
    // What the server sent of the sign-in ("auth", "phone").
    void onEvent(const QCborMap& message);

private:
    void setUser(std::optional<AuthUser> user);
    void onWelcome();
    QCoro::Task<QCborValue> ask(QLatin1String op, QCborMap fields);
    QCoro::Task<AuthUser> signIn(QLatin1String op, QCborMap fields);

    ServerLink& link_;
    std::optional<AuthUser> user_;
    bool storedSessionEnded_ = false;
    std::map<int, std::function<void(const std::optional<AuthUser>&)>> listeners_;
    int nextListener_ = 1;
    qint64 nextVerification_ = 1;
    QHash<qint64, PhoneVerificationCallbacks> verifications_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace backend::remote
