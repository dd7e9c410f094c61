#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "backend/auth.h"
#include "backend/local/rules.h"

namespace backend::local {

class Engine;
class Outbox;

// Where a client keeps the secret that names its session between runs: a file of the
// instance's own (sessionFileKeeper), or, for a client of the backend's server, the client
// itself at the other end of its connection.
class SessionKeeper {
public:
    virtual ~SessionKeeper() = default;
    [[nodiscard]] virtual QString load() const = 0;
    virtual void store(const QString& secret) = 0;
    virtual void clear() = 0;
};
// None for an empty path: the session is then kept in memory only.
[[nodiscard]] std::shared_ptr<SessionKeeper> sessionFileKeeper(const QString& path);

// The authentication service of the embedded backend: accounts live in the shared
// database; the signed-in account is this client's own.
//
// Phone sign-in sends its code to the backend folder's outbox (never to the log); the
// deployment's test accounts take their fixed codes instead. E-mail passwords are stored as
// salted PBKDF2 hashes. The signed-in session survives a restart of the same instance: a
// random secret that its keeper holds names a session whose hash lies in the shared
// database. Without a keeper the session is kept in memory only.
class LocalAuth final : public Auth {
public:
    // How long things last and how often they may be tried.
    struct Limits {
        base::Millis codeLifetime{10 * 60 *
                                  1000};  // a verification id older than this: "session-expired"
        int codesPerHour = 5;             // codes sent to one number
        int failuresPerHour = 5;          // wrong codes or passwords for one number or address
        // New anonymous identities in the backend folder (all of them come from this machine,
        // as the hosted service counts new accounts per address): a desktop makes one to pair
        // and keeps it through every new code, so even a busy demo stays far below.
        int anonymousPerHour = 100;
        base::Millis recentLogin{5 * 60 * 1000};  // deletion needs a sign-in younger than this
        int passwordIterations = 100000;
    };

    explicit LocalAuth(std::shared_ptr<Engine> engine, QString sessionFile = QString());
    LocalAuth(std::shared_ptr<Engine> engine, QString sessionFile, Limits limits);
    LocalAuth(std::shared_ptr<Engine> engine, std::shared_ptr<SessionKeeper> keeper);
    LocalAuth(std::shared_ptr<Engine> engine, std::shared_ptr<SessionKeeper> keeper, Limits limits);
    ~LocalAuth() override;

    [[nodiscard]] std::optional<AuthUser> currentUser() const override;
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

    // The identity the other services of this client act for. A session whose pairing was
    // removed (the computer unlinked) acts for nobody from that moment, whether or not any
    // instance saw the removal, and is then signed out.
    [[nodiscard]] Identity identity() const;
    // Whether the pairing `linkId` of the account still stands (its linked device is listed).
    [[nodiscard]] bool linkIsLive(const QString& uid, const QString& linkId) const;
    // Whether this instance kept a session that the backend ended while the program was
    // closed (the computer unlinked, signed out or deleted elsewhere): it will not come back.
    [[nodiscard]] bool storedSessionEnded() const;

    // The stand-in's own powers: an account for a phone number (created when missing) and
    // a single-use custom token that signs it in.
    [[nodiscard]] QString ensurePhoneAccount(const QString& phoneE164);
    // `linkId` names the pairing the token completes: the session it opens ends when that
    // link goes (endUnlinkedSessions).
    [[nodiscard]] QString mintCustomToken(const QString& uid,
                                          base::Millis lifetime = base::Millis(5 * 60 * 1000),
                                          const QString& linkId = QString());
    // Runs before an account is deleted, with its uid (the stand-in removes its documents);
    // a failure keeps the account.
    void setAccountCleanup(std::function<QCoro::Task<>(QString uid)> cleanup);
    // The pairing this client's session came from; empty for any other sign-in.
    [[nodiscard]] QString currentLinkId() const;
    // Ends every session of `uid` opened by a pairing whose link is not in `liveLinks`,
    // this client's own included (it is then signed out).
    void endUnlinkedSessions(const QString& uid, const QSet<QString>& liveLinks);
    // Sets a new password with the one-time code of a reset mail.
    void confirmPasswordReset(const QString& code, const QString& newPassword);
    // Every account, for the companion tool.
    [[nodiscard]] QList<AuthUser> accounts() const;
    [[nodiscard]] std::optional<AuthUser> account(const QString& uid) const;
    [[nodiscard]] Outbox& outbox();

    // Whether a text is a phone number in E.164 form ("+" and 7 to 15 digits, no leading 0).
    [[nodiscard]] static bool isE164(const QString& phone);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace backend::local
