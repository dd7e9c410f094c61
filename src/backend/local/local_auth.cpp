/*
 * Signs users in and out against tables in the engine's database and holds one client's current
 * user, provider, link and id token in memory. The sign-in paths differ in how they prove a uid,
 * then meet in signInAs, which stamps the account, stores a fresh session and tells the listeners
 * through setCurrent. Sessions, custom tokens, reset codes and phone codes are kept as hashes and
 * found or compared by hashing what the caller presents. The schema must be in place before a
 * stored session is restored, since restoring reads a column the schema step may add. Apart from
 * deleting an account, which awaits a cleanup, the tasks do their work during the call itself.
 */
#include "backend/local/local_auth.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <list>
#include <map>

#include "backend/deployment.h"
#include "backend/local/engine.h"
#include "backend/local/outbox.h"
#include "backend/local/password_hash.h"
#include "backend/local/settled_tasks.h"
#include "backend/local/sqlite.h"
#include "backend/session_file.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/private_files.h"
#include "base/random.h"
#include "base/stream.h"
#include "base/timer.h"

namespace backend::local {
namespace {

constexpr int kUidLength = 28;
// An hour in microseconds, the unit of the _us columns. It is the window of the attempt limits,
// the life of a password reset code and the life of an id token, so a change here moves all three.
constexpr qint64 kHourUs = 3600LL * 1000000;
// The link check reads as this identity, not as the current user: identity() itself depends on
// that check, so asking it for a reader there would go round in a circle.
const Identity kBackendItself{.admin = true};

// There is no salt, so a secret gives the same 32 bytes each time, which is what lets a row be
// found by its hash. A change of algorithm or text encoding would cut off the sessions, tokens and
// codes already stored.
QByteArray secretHash(const QString& secret) {
    return QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256);
}

// Time comes from base::Clock, so expiries, limits and token lifetimes all follow the same clock
// instance.
qint64 nowUs() {
    return base::Clock::instance().now().toMicrosecondsSinceEpoch();
}

// A table of single-use secrets, each stored by its hash with its account and expiry.
struct SingleUseSecrets {
    // Both statements take the hash as parameter 1, and select must return the uid and then the
    // expiry, because takeSecret reads its columns by position.
    const char* select;
    const char* remove;
};
constexpr SingleUseSecrets kCustomTokens{
    "SELECT uid, expires_us FROM auth_custom_tokens WHERE hash = ?1",
    "DELETE FROM auth_custom_tokens WHERE hash = ?1"};
constexpr SingleUseSecrets kPasswordResets{
    "SELECT uid, expires_us FROM auth_password_resets WHERE hash = ?1",
    "DELETE FROM auth_password_resets WHERE hash = ?1"};

struct SecretOwner {
    QString uid;  // empty: no such secret
    // Stays 0 when nothing was found, which also looks expired. A caller that tells an unknown
    // secret from an expired one has to test uid first.
    qint64 expiresUs = 0;
};

// Reads a secret and uses it up, in the caller's transaction, whether or not it is still valid.
SecretOwner takeSecret(Database& db, const SingleUseSecrets& table, const QString& secret) {
    const QByteArray hash = secretHash(secret);
    Statement& find = db.cached(table.select);
    find.bindBlob(1, hash);
    SecretOwner owner;
    if (find.step()) {
        owner.uid = find.columnText(0);
        owner.expiresUs = find.columnInt(1);
    }
    // The cached statement is reset before the delete, so that no read stays open on the row and
    // its next user starts afresh.
    find.reset();
    // For an unknown secret this deletes nothing. The use counts only once the caller commits;
    // after a rollback the secret would work again.
    db.cached(table.remove).bindBlob(1, hash).exec();
    return owner;
}

AuthError authError(const char* code, const QString& text) {
    return AuthError(QString::fromLatin1(code), text);
}

QString normalEmail(const QString& email) {
    return email.trimmed().toLower();
}

bool isEmail(const QString& email) {
    static const QRegularExpression re(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return re.match(email).hasMatch();
}

}  // namespace

namespace {

class FileKeeper final : public SessionKeeper {
public:
    explicit FileKeeper(QString path) : file_(std::move(path)) {}
    QString load() const override { return file_.load(); }
    void store(const QString& secret) override { file_.store(secret); }
    void clear() override { file_.clear(); }

private:
    SessionFile file_;
};

}  // namespace

// An empty path gives no keeper. The client then works from memory alone: persistSession writes no
// session row, and nothing is restored at the next start.
std::shared_ptr<SessionKeeper> sessionFileKeeper(const QString& path) {
    if (path.isEmpty()) return nullptr;
    return std::make_shared<FileKeeper>(path);
}

// The client's state and the database work behind it. Callbacks handed out hold a raw pointer to
// this object, so they must test `alive` before they touch it.
struct LocalAuth::Impl {
    std::shared_ptr<Engine> engine;
    std::shared_ptr<SessionKeeper> keeper;
    Limits limits;
    QList<TestAccount> testAccounts;
    std::unique_ptr<Outbox> outbox;
    std::optional<AuthUser> current;
    QString provider;  // how the current user signed in
    QString linkId;    // the pairing this session came from; empty for any other sign-in
    // Set only by restoreSession, when the keeper held a secret whose session is gone or whose
    // link is dead. Nothing resets it, so it tells how this client started, not how it stands now.
    bool storedSessionEnded = false;
    bool endingRevokedSession = false;
    std::function<QCoro::Task<>(QString uid)> accountCleanup;
    // The id token last given out, held in memory only. It is dropped when the user, the session
    // or the phone number changes, so that the next request builds one from the new state.
    std::optional<IdTokenResult> token;
    std::map<int, std::function<void(const std::optional<AuthUser>&)>> listeners;
    int nextListener = 1;
    // A list, because its elements stay where they are while other timers are added or removed.
    std::list<base::Timer> retrievalTimers;
    // Weak copies of this tell queued callbacks whether the client still exists. As the last
    // member it is destroyed first, so those copies have already expired while the other members
    // are taken down; keep it last.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    Database& db() { return engine->database(); }

    // Each step can run again on an existing database, so this runs at every start. The single
    // transaction keeps a failure from leaving half a schema.
    void createSchema() {
        WriteTransaction tx(db());
        db().exec(
            "CREATE TABLE IF NOT EXISTS auth_accounts(uid TEXT PRIMARY KEY, phone TEXT, email "
            "TEXT, "
            "password_hash BLOB, salt BLOB, anonymous INTEGER NOT NULL DEFAULT 0, created_us "
            "INTEGER NOT NULL, "
            "last_sign_in_us INTEGER)");
        // Accounts without a phone hold NULL and stay outside the index, so there can be many of
        // them. An empty string would count as a value and clash with the next one, which is why
        // createAccount binds null for it.
        db().exec(
            "CREATE UNIQUE INDEX IF NOT EXISTS auth_accounts_phone ON auth_accounts(phone) WHERE "
            "phone IS NOT NULL");
        db().exec(
            "CREATE UNIQUE INDEX IF NOT EXISTS auth_accounts_email ON auth_accounts(email) WHERE "
            "email IS NOT NULL");
        db().exec(
            "CREATE TABLE IF NOT EXISTS auth_custom_tokens(hash BLOB PRIMARY KEY, uid TEXT NOT "
            "NULL, "
            "expires_us INTEGER NOT NULL)");
        // One row per code sent; the code itself is kept only as a hash.
        db().exec(
            "CREATE TABLE IF NOT EXISTS auth_verifications(id TEXT PRIMARY KEY, phone TEXT NOT "
            "NULL, "
            "code_hash BLOB NOT NULL, created_us INTEGER NOT NULL, resend_token INTEGER NOT NULL)");
        // Sends and failures, counted per number or address over the last hour.
        db().exec(
            "CREATE TABLE IF NOT EXISTS auth_attempts(key TEXT NOT NULL, at_us INTEGER NOT NULL)");
        // Matches the count in attemptsWithinHour: one key, from a given time on.
        db().exec("CREATE INDEX IF NOT EXISTS auth_attempts_key ON auth_attempts(key, at_us)");
        db().exec(
            "CREATE TABLE IF NOT EXISTS auth_sessions(hash BLOB PRIMARY KEY, uid TEXT NOT NULL, "
            "provider TEXT, "
            "created_us INTEGER NOT NULL)");
        db().exec(
            "CREATE TABLE IF NOT EXISTS auth_password_resets(hash BLOB PRIMARY KEY, uid TEXT NOT "
            "NULL, "
            "expires_us INTEGER NOT NULL)");
        // A computer's session opened by a pairing names its link, so that unlinking ends it.
        addColumnIfMissing("auth_custom_tokens", "link_id", "TEXT");
        addColumnIfMissing("auth_sessions", "link_id", "TEXT");
        tx.commit();
    }

    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so later columns are added
    // here. Column 1 of table_info is the column's name. Identifiers cannot be bound as parameters
    // and go into the SQL as text, so pass fixed names only.
    void addColumnIfMissing(const char* table, const char* column, const char* type) {
        Statement info = db().prepare(
            QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)).toUtf8().constData());
        while (info.step()) {
            if (info.columnText(1) == QLatin1String(column)) return;
        }
        db().exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                      .arg(QLatin1String(table), QLatin1String(column), QLatin1String(type))
                      .toUtf8()
                      .constData());
    }

    std::optional<AuthUser> loadAccount(const QString& uid) {
        Statement& st = db().cached(
            "SELECT phone, email, anonymous, created_us, last_sign_in_us FROM auth_accounts WHERE "
            "uid = ?1");
        st.bind(1, uid);
        std::optional<AuthUser> user;
        if (st.step()) {
            AuthUser u;
            u.uid = uid;
            u.phoneNumber = st.columnIsNull(0) ? QString() : st.columnText(0);
            u.email = st.columnIsNull(1) ? QString() : st.columnText(1);
            u.isAnonymous = st.columnInt(2) != 0;
            u.creationTime = base::DateTime::fromMicrosecondsSinceEpoch(st.columnInt(3));
            // An account can exist without ever having signed in, as one made by
            // ensurePhoneAccount does. The time then stays unset instead of reading as 1970.
            if (!st.columnIsNull(4))
                u.lastSignInTime = base::DateTime::fromMicrosecondsSinceEpoch(st.columnInt(4));
            user = u;
        }
        st.reset();
        return user;
    }

    // The SQL must take one parameter and return the uid first. An empty result means that no
    // account matches, and callers rely on that.
    QString uidWhere(const char* sql, const QString& value) {
        Statement& st = db().cached(sql);
        st.bind(1, value);
        QString uid;
        if (st.step()) uid = st.columnText(0);
        st.reset();
        return uid;
    }
    QString uidOfPhone(const QString& phone) {
        return uidWhere("SELECT uid FROM auth_accounts WHERE phone = ?1", phone);
    }
    QString uidOfEmail(const QString& email) {
        return uidWhere("SELECT uid FROM auth_accounts WHERE email = ?1", email);
    }

    // Does not look for an existing account: callers do that first, and the unique indexes refuse
    // a duplicate that slips through. The last sign-in time stays null until signInAs sets it.
    QString createAccount(const QString& phone, const QString& email, const QString& passwordHash,
                          bool anonymous) {
        const QString uid = base::randomId(kUidLength);
        Statement& st = db().cached(
            "INSERT INTO auth_accounts(uid, phone, email, password_hash, anonymous, created_us) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        st.bind(1, uid);
        phone.isEmpty() ? st.bindNull(2) : st.bind(2, phone);
        email.isEmpty() ? st.bindNull(3) : st.bind(3, email);
        passwordHash.isEmpty() ? st.bindNull(4) : st.bindText(4, passwordHash.toUtf8());
        st.bind(5, anonymous ? 1 : 0).bind(6, nowUs()).exec();
        return uid;
    }

    // --- limits

    int attemptsWithinHour(const QString& key) {
        // The window rolls and does not follow the clock's hours: an attempt at 10:05 counts until
        // just before 11:05. An attempt exactly an hour old no longer counts.
        Statement& st =
            db().cached("SELECT count(*) FROM auth_attempts WHERE key = ?1 AND at_us > ?2");
        st.bind(1, key).bind(2, nowUs() - kHourUs);
        int n = 0;
        if (st.step()) n = int(st.columnInt(0));
        st.reset();
        return n;
    }
    void recordAttempt(const QString& key) {
        // Clears old rows of every key, not just this one, which keeps the table to about an hour
        // of attempts. The bound is the exact complement of the one in attemptsWithinHour, so no
        // attempt that still counts is lost.
        db().cached("DELETE FROM auth_attempts WHERE at_us <= ?1")
            .bind(1, nowUs() - kHourUs)
            .exec();
        db().cached("INSERT INTO auth_attempts(key, at_us) VALUES(?1, ?2)")
            .bind(1, key)
            .bind(2, nowUs())
            .exec();
    }
    // Called with failure keys after a success, so that scattered mistakes do not add up to a
    // lockout. The counts of codes sent and of anonymous sign-ins are not cleared this way; they
    // only age out.
    void clearAttempts(const QString& key) {
        db().cached("DELETE FROM auth_attempts WHERE key = ?1").bind(1, key).exec();
    }
    // The identity of an anonymous sign-in, within the folder's bound on new ones per hour.
    QString createAnonymousAccount() {
        const QString key = QStringLiteral("anonymous");
        // The count, the attempt and the account share one transaction, so an attempt is kept only
        // together with its account. With a limit of 5, the sixth call within an hour throws and
        // writes nothing.
        WriteTransaction tx(db());
        if (attemptsWithinHour(key) >= limits.anonymousPerHour) {
            throw authError("too-many-requests",
                            QStringLiteral("Too many sign-ins were started on this computer. Try "
                                           "again later."));
        }
        recordAttempt(key);
        const QString uid = createAccount(QString(), QString(), QString(), true);
        tx.commit();
        return uid;
    }

    // Only reads; the caller records a failure once it has compared the secret. With a limit of 5,
    // the fifth wrong try still gets the ordinary error and the sixth is refused, even with the
    // right secret. Refused tries are not recorded, so they do not prolong the lockout.
    void checkNotLockedOut(const QString& key) {
        if (attemptsWithinHour(key) >= limits.failuresPerHour) {
            throw authError("too-many-requests",
                            QStringLiteral("We have blocked all requests from this device due to "
                                           "unusual activity. Try again later."));
        }
    }

    // --- sessions

    void persistSession(const QString& uid) {
        if (!keeper) return;
        // The keeper holds one secret. The old row has to go while that secret can still be read,
        // or this client could not find it again.
        dropStoredSession();
        const QString secret = QString::fromLatin1(base::randomBytes(32).toBase64());
        Statement& insert = db().cached(
            "INSERT INTO auth_sessions(hash, uid, provider, created_us, link_id) VALUES(?1, ?2, "
            "?3, ?4, ?5)");
        insert.bindBlob(1, secretHash(secret)).bind(2, uid).bind(3, provider).bind(4, nowUs());
        linkId.isEmpty() ? insert.bindNull(5) : insert.bind(5, linkId);
        insert.exec();
        // Stored last: if the insert fails, the keeper is left empty and does not hold a secret
        // without a session. The keeper gets the secret itself, the database only its hash.
        keeper->store(secret);
    }

    QString storedSecret() const { return keeper ? keeper->load() : QString(); }

    // The row goes before the keeper is cleared, because the keeper's secret is what finds the
    // row. Without a keeper or a secret there is nothing to delete.
    void dropStoredSession() {
        const QString secret = storedSecret();
        if (!secret.isEmpty())
            db().cached("DELETE FROM auth_sessions WHERE hash = ?1")
                .bindBlob(1, secretHash(secret))
                .exec();
        if (keeper) keeper->clear();
    }

    // A link is live as long as its document exists, whatever the document contains. For user u1
    // and link d7 that is users/u1/linked_devices/d7.
    bool linkIsLive(const QString& uid, const QString& link) {
        return engine
            ->read(QStringLiteral("users/%1/linked_devices/%2").arg(uid, link), kBackendItself)
            .has_value();
    }

    // Whether this client's session came from a pairing that is gone. It then acts for nobody
    // and is signed out in the next turn of the event loop, not inside the request that found
    // it.
    bool sessionRevoked() {
        // The cheap tests come first, so the database is read only for a session that came from a
        // pairing.
        if (!current || linkId.isEmpty() || linkIsLive(current->uid, linkId)) return false;
        // Several requests may find the link gone before the event loop turns. The flag makes the
        // first of them log and post the sign-out, and the others only return true.
        if (!endingRevokedSession) {
            endingRevokedSession = true;
            base::log(
                QStringLiteral("[auth] this computer was unlinked from the account; signing out"));
            base::detail::postGuarded(alive, [this] { endRevokedSession(); });
        }
        return true;
    }

    void endRevokedSession() {
        // Cleared before the check below, so that a later pairing that is revoked can post its own
        // sign-out.
        endingRevokedSession = false;
        // Checked again because the user may have signed out, or in with another session, since
        // this was posted. Ending the session unseen would throw away the new one.
        if (!current || linkId.isEmpty() || linkIsLive(current->uid, linkId)) return;
        endSession();
    }

    // Signs this client out: its stored session goes from the database and the folder.
    void endSession() {
        dropStoredSession();
        provider.clear();
        linkId.clear();
        token.reset();
        // Comes last, so that a listener that asks for the link or a token finds the old session's
        // values already gone.
        setCurrent(std::nullopt);
    }

    // Runs from the constructor, before anyone can subscribe, so it sets the current user directly
    // and calls no listener.
    void restoreSession() {
        const QString secret = storedSecret();
        if (secret.isEmpty()) return;
        Statement& st =
            db().cached("SELECT uid, provider, link_id FROM auth_sessions WHERE hash = ?1");
        st.bindBlob(1, secretHash(secret));
        QString uid;
        QString how;
        QString link;
        if (st.step()) {
            uid = st.columnText(0);
            how = st.columnIsNull(1) ? QString() : st.columnText(1);
            link = st.columnIsNull(2) ? QString() : st.columnText(2);
        }
        st.reset();
        if (uid.isEmpty()) {
            keeper->clear();  // a session that was ended elsewhere
            storedSessionEnded = true;
            return;
        }
        // Unlinked while no instance ran to end it: it ends now, before anyone sees it.
        if (!link.isEmpty() && !linkIsLive(uid, link)) {
            base::log(QStringLiteral(
                "[auth] this computer was unlinked from the account while the program was "
                "closed; it pairs again"));
            dropStoredSession();
            storedSessionEnded = true;
            return;
        }
        // Restoring is not a sign-in: the last sign-in time is left alone, so deleteCurrentUser
        // still measures from the last real one. The stored secret stays in use as well.
        if (auto user = loadAccount(uid)) {
            current = user;
            provider = how;
            linkId = link;
        }
    }

    // --- sign-in

    AuthUser signInAs(const QString& uid, const QString& how, const QString& link = QString()) {
        // Set before persistSession, which writes the link and the provider from these members.
        // The empty default also clears a link left by an earlier paired session.
        linkId = link;
        // Runs before the account is loaded, so that the user returned carries the new time. For
        // an unknown uid it changes no row, and the load below then finds nothing and the sign-in
        // is refused.
        db().cached("UPDATE auth_accounts SET last_sign_in_us = ?2 WHERE uid = ?1")
            .bind(1, uid)
            .bind(2, nowUs())
            .exec();
        auto user = loadAccount(uid);
        if (!user)
            throw authError("user-not-found",
                            QStringLiteral("There is no account for this sign-in."));
        provider = how;
        token.reset();
        persistSession(uid);
        // Listeners run inside this call, so the session, provider and token are settled before
        // it.
        setCurrent(*user);
        return *user;
    }

    void setCurrent(std::optional<AuthUser> user) {
        current = std::move(user);
        // A listener may subscribe or unsubscribe while it is being called. Walking a copy keeps
        // the loop valid, and the lookup skips one that an earlier listener removed. One added
        // during the round is not called in it.
        auto copy = listeners;
        for (auto& [id, fn] : copy) {
            if (listeners.count(id)) fn(current);
        }
    }

    // The number a phone credential proves; the verification is used up.
    QString consumeCredential(const PhoneCredential& credential) {
        const QString code = credential.smsCode.trimmed();
        Statement& st = db().cached(
            "SELECT phone, code_hash, created_us FROM auth_verifications WHERE id = ?1");
        st.bind(1, credential.verificationId);
        QString phone;
        QByteArray hash;
        qint64 created = 0;
        if (st.step()) {
            phone = st.columnText(0);
            hash = st.columnBlob(1);
            created = st.columnInt(2);
        }
        st.reset();
        if (phone.isEmpty()) {
            throw authError("invalid-verification-id",
                            QStringLiteral("The verification id is not valid."));
        }
        // Failures count against the number, not the verification, so asking for a new code does
        // not bring fresh tries.
        const QString failKey = QStringLiteral("fail:") + phone;
        checkNotLockedOut(failKey);
        // Stored times are in microseconds and the lifetime in milliseconds: a lifetime of 600000
        // becomes 600000000, ten minutes. A code exactly that old is still accepted.
        if (nowUs() - created > limits.codeLifetime.count() * 1000) {
            db().cached("DELETE FROM auth_verifications WHERE id = ?1")
                .bind(1, credential.verificationId)
                .exec();
            throw authError("session-expired",
                            QStringLiteral("The code has expired. Send a new one."));
        }
        // A wrong or empty code counts as a failure but leaves the verification in place, so the
        // user can correct a typing mistake until the code expires or the number is locked out.
        if (code.isEmpty() || secretHash(code) != hash) {
            recordAttempt(failKey);
            throw authError("invalid-verification-code",
                            QStringLiteral("The verification code is not valid."));
        }
        // A code works once. It is used up here even if the caller then fails, as
        // updatePhoneNumber does when another account holds the number.
        db().cached("DELETE FROM auth_verifications WHERE id = ?1")
            .bind(1, credential.verificationId)
            .exec();
        clearAttempts(failKey);
        return phone;
    }

    void requireCurrent() {
        if (!current) throw authError("no-current-user", QStringLiteral("Nobody is signed in."));
    }
};

// The shorter constructors fill in default limits or turn a path into a keeper; the last one does
// the work.
LocalAuth::LocalAuth(std::shared_ptr<Engine> engine, QString sessionFile)
    : LocalAuth(std::move(engine), std::move(sessionFile), Limits()) {}

LocalAuth::LocalAuth(std::shared_ptr<Engine> engine, QString sessionFile, Limits limits)
    : LocalAuth(std::move(engine), sessionFileKeeper(sessionFile), limits) {}

LocalAuth::LocalAuth(std::shared_ptr<Engine> engine, std::shared_ptr<SessionKeeper> keeper)
    : LocalAuth(std::move(engine), std::move(keeper), Limits()) {}

LocalAuth::LocalAuth(std::shared_ptr<Engine> engine, std::shared_ptr<SessionKeeper> keeper,
                     Limits limits)
    : d_(std::make_unique<Impl>()) {
    d_->engine = std::move(engine);
    d_->keeper = std::move(keeper);
    d_->limits = limits;
    d_->testAccounts = Deployment::instance().testAccounts();
    d_->outbox = std::make_unique<Outbox>(d_->engine->folder());
    d_->createSchema();
    d_->restoreSession();
}

// Defined here because destroying the Impl needs its full type, which only this source file has.
LocalAuth::~LocalAuth() = default;

std::optional<AuthUser> LocalAuth::currentUser() const {
    return d_->current;
}

base::Stream<std::optional<AuthUser>> LocalAuth::authStateChanges() {
    Impl* d = d_.get();
    std::weak_ptr<bool> alive = d_->alive;
    using S = base::Stream<std::optional<AuthUser>>;
    return S([d, alive](S::DataFn onData, S::ErrorFn) -> base::Subscription {
        // The stream can outlive the client. Subscribing after that gives an empty subscription
        // and never touches the dangling pointer.
        if (alive.expired()) return {};
        const int id = d->nextListener++;
        d->listeners[id] = onData;
        // Once this function returns, the cancel function below is what keeps it. Letting go of it
        // there stops a first delivery that is still queued.
        auto token = std::make_shared<bool>(true);
        // The current state first, from the event loop, unless a change came before it.
        base::detail::postGuarded(token, [d, id, alive, onData] {
            // Reads the user when it runs, not when the subscription was made, so a sign-in
            // between the two is what the subscriber sees.
            if (!alive.expired() && d->listeners.count(id)) onData(d->current);
        });
        return base::Subscription([d, id, alive, token]() mutable {
            token.reset();
            if (!alive.expired()) d->listeners.erase(id);
        });
    });
}

// A plus sign and 7 to 15 digits, the first not zero. "+4930123456" passes; "004930123456",
// "+0123456789" and a number with spaces do not.
bool LocalAuth::isE164(const QString& phone) {
    static const QRegularExpression re(QStringLiteral("^\\+[1-9][0-9]{6,14}$"));
    return re.match(phone).hasMatch();
}

QCoro::Task<AuthUser> LocalAuth::signInAnonymously() {
    try {
        // Makes a new account at each call and commits it before the sign-in begins, so the
        // attempt stays counted even if the sign-in then fails.
        const QString uid = d_->createAnonymousAccount();
        return ready(d_->signInAs(uid, QStringLiteral("anonymous")));
    } catch (...) {
        return failed<AuthUser>(std::current_exception());
    }
}

// Gives the same uid for the same number however often it is called, and signs nobody in. The
// number is stored as given; its format is not checked here.
QString LocalAuth::ensurePhoneAccount(const QString& phoneE164) {
    const QString uid = d_->uidOfPhone(phoneE164);
    if (!uid.isEmpty()) return uid;
    return d_->createAccount(phoneE164, QString(), QString(), false);
}

// The returned token is the only copy, as the table keeps just its hash. A lifetime of 60000
// milliseconds is stored as now plus 60000000 microseconds. Whether the uid has an account is not
// checked until signInAs. A link id given here passes on to the session that the token opens.
QString LocalAuth::mintCustomToken(const QString& uid, base::Millis lifetime,
                                   const QString& linkId) {
    const QString token = base::randomId(48);
    Statement& insert = d_->db().cached(
        "INSERT INTO auth_custom_tokens(hash, uid, expires_us, link_id) VALUES(?1, ?2, ?3, ?4)");
    insert.bindBlob(1, secretHash(token)).bind(2, uid).bind(3, nowUs() + lifetime.count() * 1000);
    linkId.isEmpty() ? insert.bindNull(4) : insert.bind(4, linkId);
    insert.exec();
    return token;
}

QCoro::Task<AuthUser> LocalAuth::signInWithCustomToken(QString token) {
    try {
        Database& db = d_->db();
        WriteTransaction tx(db);
        QString link;
        {
            // The link has to be read before takeSecret, which deletes the row and returns only
            // the uid and the expiry.
            Statement& find = db.cached("SELECT link_id FROM auth_custom_tokens WHERE hash = ?1");
            find.bindBlob(1, secretHash(token));
            if (find.step() && !find.columnIsNull(0)) link = find.columnText(0);
            find.reset();
        }
        const SecretOwner owner = takeSecret(db, kCustomTokens, token);
        // Sweeps out other expired tokens. It runs after the token in hand was taken; before that,
        // an expired token would already be gone and be reported as unknown instead of expired.
        db.cached("DELETE FROM auth_custom_tokens WHERE expires_us < ?1").bind(1, nowUs()).exec();
        // Committed before the checks below, so that a token refused by them is used up all the
        // same.
        tx.commit();
        if (owner.uid.isEmpty())
            throw authError("invalid-custom-token",
                            QStringLiteral("The sign-in token is not valid."));
        if (owner.expiresUs < nowUs()) {
            throw authError("invalid-custom-token",
                            QStringLiteral("The sign-in token has expired."));
        }
        // The link may have been removed between minting and use. Without this check the sign-in
        // would succeed, and the next request would find the session revoked.
        if (!link.isEmpty() && !d_->linkIsLive(owner.uid, link)) {
            throw authError("invalid-custom-token",
                            QStringLiteral("This computer was unlinked before it signed in."));
        }
        return ready(d_->signInAs(owner.uid, QStringLiteral("custom"), link));
    } catch (...) {
        return failed<AuthUser>(std::current_exception());
    }
}

// Expected failures reach the caller through verificationFailed while the task itself succeeds;
// only an exception that is not an AuthError fails the task. Callbacks are posted to the event
// loop, so none of them runs inside this call.
QCoro::Task<> LocalAuth::verifyPhoneNumber(QString phoneE164, PhoneVerificationCallbacks callbacks,
                                           std::optional<int> forceResendingToken,
                                           base::Millis autoRetrievalTimeout) {
    std::weak_ptr<bool> alive = d_->alive;
    auto fail = [alive, callbacks](const AuthError& e) {
        if (callbacks.verificationFailed)
            base::detail::postGuarded(alive, [callbacks, e] { callbacks.verificationFailed(e); });
    };
    try {
        if (!isE164(phoneE164)) {
            fail(
                authError("invalid-phone-number",
                          QStringLiteral("The format of the phone number provided is incorrect.")));
            return readyVoid();
        }
        const auto testAccount = [&]() -> std::optional<TestAccount> {
            for (const TestAccount& a : d_->testAccounts) {
                if (a.e164() == phoneE164) return a;
            }
            return std::nullopt;
        }();
        QString code;
        // A test number uses its configured code, is not held to the limits on sending and puts
        // nothing in the outbox. Wrong codes for it still count as failures in consumeCredential.
        if (testAccount) {
            code = testAccount->code;
        } else {
            // Throws when the number is locked out; the AuthError handler at the end turns that
            // into the callback.
            d_->checkNotLockedOut(QStringLiteral("fail:") + phoneE164);
            const QString sendKey = QStringLiteral("send:") + phoneE164;
            if (d_->attemptsWithinHour(sendKey) >= d_->limits.codesPerHour) {
                fail(authError(
                    "too-many-requests",
                    QStringLiteral("Too many codes were sent to this number. Try again later.")));
                return readyVoid();
            }
            // Recorded outside the transaction below, so the send counts even if storing the code
            // fails.
            d_->recordAttempt(sendKey);
            code = base::randomDigits(6);
        }
        WriteTransaction tx(d_->db());
        // The token must belong to this number, or nothing is deleted. Without a token, earlier
        // codes for the number stay usable until they expire.
        if (forceResendingToken) {
            // A resend replaces the code it was asked for.
            d_->db()
                .cached("DELETE FROM auth_verifications WHERE phone = ?1 AND resend_token = ?2")
                .bind(1, phoneE164)
                .bind(2, *forceResendingToken)
                .exec();
        }
        const QString id = base::randomId(40);
        // The upper bound is exclusive, so the token is at least 1 and always fits a positive int.
        const int resendToken =
            int(QRandomGenerator::system()->bounded(1, std::numeric_limits<int>::max()));
        // Rows are kept for six lifetimes, so that a late code gets "session-expired" and not
        // "invalid-verification-id". With a lifetime of ten minutes, a row lasts at least an hour.
        d_->db()
            .cached("DELETE FROM auth_verifications WHERE created_us < ?1")
            .bind(1, nowUs() - d_->limits.codeLifetime.count() * 1000 * 6)
            .exec();
        d_->db()
            .cached(
                "INSERT INTO auth_verifications(id, phone, code_hash, created_us, resend_token) "
                "VALUES(?1, ?2, ?3, ?4, ?5)")
            .bind(1, id)
            .bind(2, phoneE164)
            .bindBlob(3, secretHash(code))
            .bind(4, nowUs())
            .bind(5, resendToken)
            .exec();
        tx.commit();
        // The message goes out only after the commit, so nobody receives a code that was not
        // stored.
        if (!testAccount) {
            d_->outbox->append(QStringLiteral("sms"), phoneE164,
                               QStringLiteral("%1 is your Zelqo verification code.").arg(code));
        }
        if (callbacks.codeSent) {
            base::detail::postGuarded(
                alive, [callbacks, id, resendToken] { callbacks.codeSent(id, resendToken); });
        }
        // Finished timers are dropped here, at the next verification, so the list does not grow
        // with each code sent.
        d_->retrievalTimers.remove_if([](const base::Timer& timer) { return !timer.isActive(); });
        if (callbacks.codeAutoRetrievalTimeout) {
            base::Timer& timer = d_->retrievalTimers.emplace_back();
            timer.start(autoRetrievalTimeout,
                        [callbacks, id] { callbacks.codeAutoRetrievalTimeout(id); });
        }
        return readyVoid();
    } catch (const AuthError& e) {
        fail(e);
        return readyVoid();
    } catch (...) {
        return failedVoid(std::current_exception());
    }
}

QCoro::Task<AuthUser> LocalAuth::signInWithPhoneCredential(PhoneCredential credential) {
    try {
        const QString phone = d_->consumeCredential(credential);
        QString uid = d_->uidOfPhone(phone);
        // The first proof of a number opens its account, so signing up and signing in by phone are
        // one path.
        if (uid.isEmpty()) uid = d_->createAccount(phone, QString(), QString(), false);
        return ready(d_->signInAs(uid, QStringLiteral("phone")));
    } catch (...) {
        return failed<AuthUser>(std::current_exception());
    }
}

QCoro::Task<AuthUser> LocalAuth::createUserWithEmailAndPassword(QString email, QString password) {
    try {
        const QString address = normalEmail(email);
        if (!isEmail(address))
            throw authError("invalid-email",
                            QStringLiteral("The email address is badly formatted."));
        // The size counts UTF-16 units, so a character outside the basic plane, such as an emoji,
        // counts as two.
        if (password.size() < 6) {
            throw authError("weak-password",
                            QStringLiteral("Password should be at least 6 characters."));
        }
        // Gives a clear error for the usual case; the unique index on the address still stands
        // behind it. The slow password hashing waits until all checks have passed.
        if (!d_->uidOfEmail(address).isEmpty()) {
            throw authError(
                "email-already-in-use",
                QStringLiteral("The email address is already in use by another account."));
        }
        const QString uid = d_->createAccount(
            QString(), address, hashPassword(password, d_->limits.passwordIterations), false);
        return ready(d_->signInAs(uid, QStringLiteral("password")));
    } catch (...) {
        return failed<AuthUser>(std::current_exception());
    }
}

QCoro::Task<AuthUser> LocalAuth::signInWithEmailAndPassword(QString email, QString password) {
    try {
        const QString address = normalEmail(email);
        if (!isEmail(address))
            throw authError("invalid-email",
                            QStringLiteral("The email address is badly formatted."));
        // Built from the normalized address, so different spellings share one count. Addresses
        // without an account are counted in the same way.
        const QString failKey = QStringLiteral("fail:") + address;
        d_->checkNotLockedOut(failKey);
        const QString uid = d_->uidOfEmail(address);
        QString stored;
        if (!uid.isEmpty()) {
            Statement& st =
                d_->db().cached("SELECT password_hash FROM auth_accounts WHERE uid = ?1");
            st.bind(1, uid);
            // Stays empty for an unknown address and for an account without a password, and both
            // are then refused like a wrong password.
            if (st.step() && !st.columnIsNull(0)) stored = QString::fromUtf8(st.columnBlob(0));
            st.reset();
        }
        // One answer for an unknown address and a wrong password: the screen cannot tell
        // which addresses have accounts.
        if (stored.isEmpty() || !verifyPassword(password, stored)) {
            d_->recordAttempt(failKey);
            throw authError("invalid-credential",
                            QStringLiteral("The email address or password is wrong."));
        }
        d_->clearAttempts(failKey);
        return ready(d_->signInAs(uid, QStringLiteral("password")));
    } catch (...) {
        return failed<AuthUser>(std::current_exception());
    }
}

QCoro::Task<> LocalAuth::sendPasswordResetEmail(QString email) {
    try {
        const QString address = normalEmail(email);
        if (!isEmail(address))
            throw authError("invalid-email",
                            QStringLiteral("The email address is badly formatted."));
        const QString uid = d_->uidOfEmail(address);
        // An address without an account gets no mail and no different answer.
        if (!uid.isEmpty()) {
            const QString code = base::randomId(32);
            d_->db()
                .cached(
                    "INSERT INTO auth_password_resets(hash, uid, expires_us) VALUES(?1, ?2, ?3)")
                .bindBlob(1, secretHash(code))
                .bind(2, uid)
                .bind(3, nowUs() + kHourUs)
                .exec();
            // The hour named here is the kHourUs given to the row above, so the two must change
            // together. The code itself appears only in this message.
            d_->outbox->append(
                QStringLiteral("mail"), address,
                QStringLiteral("Reset your Zelqo password with this code within an hour: %1")
                    .arg(code));
        }
        return readyVoid();
    } catch (...) {
        return failedVoid(std::current_exception());
    }
}

void LocalAuth::confirmPasswordReset(const QString& code, const QString& newPassword) {
    // Checked before the code is taken, so a password that is too short does not use it up. This
    // method throws directly, as it returns no task.
    if (newPassword.size() < 6)
        throw authError("weak-password",
                        QStringLiteral("Password should be at least 6 characters."));
    Database& db = d_->db();
    WriteTransaction tx(db);
    const SecretOwner owner = takeSecret(db, kPasswordResets, code);
    if (owner.uid.isEmpty() || owner.expiresUs < nowUs()) {
        // Commits on failure too, so that an expired code is removed and not brought back by a
        // rollback.
        tx.commit();
        throw authError("invalid-action-code",
                        QStringLiteral("The reset code is not valid or has expired."));
    }
    db.cached("UPDATE auth_accounts SET password_hash = ?2 WHERE uid = ?1")
        .bind(1, owner.uid)
        .bindText(2, hashPassword(newPassword, d_->limits.passwordIterations).toUtf8())
        .exec();
    tx.commit();
}

QCoro::Task<> LocalAuth::signOut() {
    try {
        d_->endSession();
        return readyVoid();
    } catch (...) {
        return failedVoid(std::current_exception());
    }
}

// Needs a recent sign-in, then removes the documents and after them the account's rows. As a
// coroutine it delivers its errors through the task, including those thrown before the first
// await.
QCoro::Task<> LocalAuth::deleteCurrentUser() {
    d_->requireCurrent();
    // A copy, because the current user can change while the cleanup is awaited and the deletes
    // below must still name this account.
    const QString uid = d_->current->uid;
    // Read from the database, so a later sign-in by another client on the same database counts. A
    // missing time becomes 0, which is long ago and so asks for a new sign-in.
    const auto account = d_->loadAccount(uid);
    const qint64 last = account && account->lastSignInTime
                            ? account->lastSignInTime->toMicrosecondsSinceEpoch()
                            : 0;
    if (nowUs() - last > d_->limits.recentLogin.count() * 1000) {
        throw authError(
            "requires-recent-login",
            QStringLiteral(
                "This operation is sensitive and requires recent authentication. Sign in again."));
    }
    // The account's documents go first: a failure there leaves the account whole.
    if (d_->accountCleanup) co_await d_->accountCleanup(uid);
    // One transaction, so the account never disappears while its sessions, tokens or reset codes
    // remain.
    Database& db = d_->db();
    WriteTransaction tx(db);
    db.cached("DELETE FROM auth_accounts WHERE uid = ?1").bind(1, uid).exec();
    db.cached("DELETE FROM auth_sessions WHERE uid = ?1").bind(1, uid).exec();
    db.cached("DELETE FROM auth_custom_tokens WHERE uid = ?1").bind(1, uid).exec();
    db.cached("DELETE FROM auth_password_resets WHERE uid = ?1").bind(1, uid).exec();
    tx.commit();
    // The session row went with the others above, so only the keeper's secret is left to clear.
    if (d_->keeper) d_->keeper->clear();
    d_->provider.clear();
    d_->linkId.clear();
    d_->token.reset();
    d_->setCurrent(std::nullopt);
}

void LocalAuth::setAccountCleanup(std::function<QCoro::Task<>(QString uid)> cleanup) {
    d_->accountCleanup = std::move(cleanup);
}

QString LocalAuth::currentLinkId() const {
    return d_->current ? d_->linkId : QString();
}

// Ends the user's paired sessions whose link is not in liveLinks; an empty set ends them all.
// Sessions without a link are left alone.
void LocalAuth::endUnlinkedSessions(const QString& uid, const QSet<QString>& liveLinks) {
    QStringList gone;
    {
        // The links are collected first, so the table is not changed while this statement is still
        // reading it.
        Statement& st = d_->db().cached(
            "SELECT DISTINCT link_id FROM auth_sessions WHERE uid = ?1 AND link_id IS NOT NULL");
        st.bind(1, uid);
        while (st.step()) {
            const QString link = st.columnText(0);
            if (!liveLinks.contains(link)) gone.append(link);
        }
        st.reset();
    }
    for (const QString& link : gone) {
        d_->db()
            .cached("DELETE FROM auth_sessions WHERE uid = ?1 AND link_id = ?2")
            .bind(1, uid)
            .bind(2, link)
            .exec();
    }
    // Deleting rows does not touch this client's memory or its keeper. If its own link is gone,
    // endSession clears both and tells the listeners; its delete then simply finds no row.
    if (d_->current && d_->current->uid == uid && !d_->linkId.isEmpty() &&
        !liveLinks.contains(d_->linkId)) {
        base::log(
            QStringLiteral("[auth] this computer was unlinked from the account; signing out"));
        d_->endSession();
    }
}

QCoro::Task<> LocalAuth::updatePhoneNumber(PhoneCredential credential) {
    try {
        d_->requireCurrent();
        // The code is used up before the number's holder is looked up, so a conflict costs the
        // user a new code.
        const QString phone = d_->consumeCredential(credential);
        const QString uid = d_->current->uid;
        const QString holder = d_->uidOfPhone(phone);
        if (!holder.isEmpty() && holder != uid) {
            throw authError(
                "credential-already-in-use",
                QStringLiteral(
                    "This credential is already associated with a different user account."));
        }
        // The uid stays the same, so an anonymous user who adds a number becomes a regular one and
        // keeps the account. Proving the number the account already has is allowed.
        d_->db()
            .cached("UPDATE auth_accounts SET phone = ?2, anonymous = 0 WHERE uid = ?1")
            .bind(1, uid)
            .bind(2, phone)
            .exec();
        d_->token.reset();
        // Loaded again so that the current user and the listeners get the new number and the
        // cleared anonymous mark.
        d_->setCurrent(d_->loadAccount(uid));
        return readyVoid();
    } catch (...) {
        return failedVoid(std::current_exception());
    }
}

QCoro::Task<IdTokenResult> LocalAuth::getIdTokenResult(bool forceRefresh) {
    try {
        d_->requireCurrent();
        // Comes before the cached token is considered; otherwise an unlinked computer could go on
        // receiving it for up to an hour.
        if (d_->sessionRevoked()) {
            throw authError("user-token-expired",
                            QStringLiteral("This computer was unlinked from the account. Pair it "
                                           "again to sign in."));
        }
        const base::DateTime now = base::Clock::instance().now();
        if (!forceRefresh && d_->token && d_->token->expirationTime > now) return ready(*d_->token);
        IdTokenResult r;
        r.token = base::randomId(64);
        r.issuedAt = now;
        r.expirationTime = r.issuedAt + base::Micros(kHourUs);
        r.authTime = d_->current->lastSignInTime.value_or(r.issuedAt);
        // A restored session may have no provider stored. The account then decides: anonymous if
        // it is marked so, custom otherwise.
        r.signInProvider = d_->provider.isEmpty()
                               ? (d_->current->isAnonymous ? QStringLiteral("anonymous")
                                                           : QStringLiteral("custom"))
                               : d_->provider;
        // Present only for a paired session, so readers of the claims must expect it to be
        // missing.
        if (!d_->linkId.isEmpty()) r.claims.insert(QStringLiteral("linkId"), d_->linkId);
        d_->token = r;
        return ready(r);
    } catch (...) {
        return failed<IdTokenResult>(std::current_exception());
    }
}

// Gives an empty identity when nobody is signed in or the pairing is gone. For a paired session
// each call reads the link's document, and finding it gone also posts the sign-out, although the
// method is const.
Identity LocalAuth::identity() const {
    Identity id;
    if (!d_->current) return id;
    if (d_->sessionRevoked()) return id;
    id.uid = d_->current->uid;
    id.phone = d_->current->phoneNumber;
    id.email = d_->current->email;
    id.anonymous = d_->current->isAnonymous;
    id.linkId = d_->linkId;
    return id;
}

bool LocalAuth::linkIsLive(const QString& uid, const QString& linkId) const {
    return d_->linkIsLive(uid, linkId);
}

bool LocalAuth::storedSessionEnded() const {
    return d_->storedSessionEnded;
}

QList<AuthUser> LocalAuth::accounts() const {
    // The uids are gathered first and the accounts loaded afterwards, oldest first, with the uid
    // settling equal times. An account that is gone by the time it is loaded is left out.
    QList<QString> uids;
    Statement st = d_->db().prepare("SELECT uid FROM auth_accounts ORDER BY created_us, uid");
    while (st.step()) uids.append(st.columnText(0));
    QList<AuthUser> out;
    for (const QString& uid : uids) {
        if (auto u = d_->loadAccount(uid)) out.append(*u);
    }
    return out;
}

std::optional<AuthUser> LocalAuth::account(const QString& uid) const {
    return d_->loadAccount(uid);
}

Outbox& LocalAuth::outbox() {
    return *d_->outbox;
}

}  // namespace backend::local
