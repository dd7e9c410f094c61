#include "backend/local/local_auth.h"

#include <QCryptographicHash>
#include <map>

#include "backend/local/engine.h"
#include "backend/local/sqlite.h"
#include "base/clock.h"
#include "base/random.h"

namespace backend::local {
namespace {

constexpr int kUidLength = 28;

QByteArray tokenHash(const QString& token) {
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

qint64 nowUs() { return base::Clock::instance().now().toMicrosecondsSinceEpoch(); }

AuthError authError(const char* code, const QString& text) { return AuthError(QString::fromLatin1(code), text); }

template <typename T>
QCoro::Task<T> ready(T value) {
    co_return value;
}

template <typename T>
QCoro::Task<T> failed(std::exception_ptr e) {
    std::rethrow_exception(e);
    co_return T();
}

QCoro::Task<> readyVoid() { co_return; }

QCoro::Task<> failedVoid(std::exception_ptr e) {
    std::rethrow_exception(e);
    co_return;
}

}  // namespace

struct LocalAuth::Impl {
    std::shared_ptr<Engine> engine;
    std::optional<AuthUser> current;
    std::map<int, std::function<void(const std::optional<AuthUser>&)>> listeners;
    int nextListener = 1;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    Database& db() { return engine->database(); }

    void createSchema() {
        WriteTransaction tx(db());
        db().exec(
            "CREATE TABLE IF NOT EXISTS auth_accounts(uid TEXT PRIMARY KEY, phone TEXT, email TEXT, "
            "password_hash BLOB, salt BLOB, anonymous INTEGER NOT NULL DEFAULT 0, created_us INTEGER NOT NULL, "
            "last_sign_in_us INTEGER)");
        db().exec("CREATE UNIQUE INDEX IF NOT EXISTS auth_accounts_phone ON auth_accounts(phone) WHERE phone IS NOT NULL");
        db().exec("CREATE UNIQUE INDEX IF NOT EXISTS auth_accounts_email ON auth_accounts(email) WHERE email IS NOT NULL");
        db().exec(
            "CREATE TABLE IF NOT EXISTS auth_custom_tokens(hash BLOB PRIMARY KEY, uid TEXT NOT NULL, "
            "expires_us INTEGER NOT NULL)");
        tx.commit();
    }

    std::optional<AuthUser> loadAccount(const QString& uid) {
        Statement& st = db().cached(
            "SELECT phone, email, anonymous, created_us, last_sign_in_us FROM auth_accounts WHERE uid = ?1");
        st.bind(1, uid);
        std::optional<AuthUser> user;
        if (st.step()) {
            AuthUser u;
            u.uid = uid;
            u.phoneNumber = st.columnIsNull(0) ? QString() : st.columnText(0);
            u.email = st.columnIsNull(1) ? QString() : st.columnText(1);
            u.isAnonymous = st.columnInt(2) != 0;
            u.creationTime = base::DateTime::fromMicrosecondsSinceEpoch(st.columnInt(3));
            if (!st.columnIsNull(4)) u.lastSignInTime = base::DateTime::fromMicrosecondsSinceEpoch(st.columnInt(4));
            user = u;
        }
        st.reset();
        return user;
    }

    AuthUser signInAs(const QString& uid) {
        db().cached("UPDATE auth_accounts SET last_sign_in_us = ?2 WHERE uid = ?1").bind(1, uid).bind(2, nowUs()).exec();
        auto user = loadAccount(uid);
        if (!user) throw authError("user-not-found", QStringLiteral("There is no account for this sign-in."));
        setCurrent(*user);
        return *user;
    }

    void setCurrent(std::optional<AuthUser> user) {
        current = std::move(user);
        auto copy = listeners;
        for (auto& [id, fn] : copy) {
            if (listeners.count(id)) fn(current);
        }
    }
};

LocalAuth::LocalAuth(std::shared_ptr<Engine> engine) : d_(std::make_unique<Impl>()) {
    d_->engine = std::move(engine);
    d_->createSchema();
}

LocalAuth::~LocalAuth() = default;

std::optional<AuthUser> LocalAuth::currentUser() const { return d_->current; }

base::Stream<std::optional<AuthUser>> LocalAuth::authStateChanges() {
    Impl* d = d_.get();
    std::weak_ptr<bool> alive = d_->alive;
    using S = base::Stream<std::optional<AuthUser>>;
    return S([d, alive](S::DataFn onData, S::ErrorFn) -> base::Subscription {
        if (alive.expired()) return {};
        const int id = d->nextListener++;
        d->listeners[id] = onData;
        auto token = std::make_shared<bool>(true);
        // The current state first, from the event loop, unless a change came before it.
        base::detail::postGuarded(token, [d, id, alive, onData] {
            if (!alive.expired() && d->listeners.count(id)) onData(d->current);
        });
        return base::Subscription([d, id, alive, token]() mutable {
            token.reset();
            if (!alive.expired()) d->listeners.erase(id);
        });
    });
}

QCoro::Task<AuthUser> LocalAuth::signInAnonymously() {
    try {
        const QString uid = base::randomId(kUidLength);
        d_->db()
            .cached("INSERT INTO auth_accounts(uid, anonymous, created_us) VALUES(?1, 1, ?2)")
            .bind(1, uid)
            .bind(2, nowUs())
            .exec();
        return ready(d_->signInAs(uid));
    } catch (...) {
        return failed<AuthUser>(std::current_exception());
    }
}

QString LocalAuth::ensurePhoneAccount(const QString& phoneE164) {
    Statement& find = d_->db().cached("SELECT uid FROM auth_accounts WHERE phone = ?1");
    find.bind(1, phoneE164);
    QString uid;
    if (find.step()) uid = find.columnText(0);
    find.reset();
    if (!uid.isEmpty()) return uid;
    uid = base::randomId(kUidLength);
    d_->db()
        .cached("INSERT INTO auth_accounts(uid, phone, anonymous, created_us) VALUES(?1, ?2, 0, ?3)")
        .bind(1, uid)
        .bind(2, phoneE164)
        .bind(3, nowUs())
        .exec();
    return uid;
}

QString LocalAuth::mintCustomToken(const QString& uid, base::Millis lifetime) {
    const QString token = base::randomId(48);
    d_->db()
        .cached("INSERT INTO auth_custom_tokens(hash, uid, expires_us) VALUES(?1, ?2, ?3)")
        .bindBlob(1, tokenHash(token))
        .bind(2, uid)
        .bind(3, nowUs() + lifetime.count() * 1000)
        .exec();
    return token;
}

QCoro::Task<AuthUser> LocalAuth::signInWithCustomToken(QString token) {
    try {
        Database& db = d_->db();
        WriteTransaction tx(db);
        Statement& find = db.cached("SELECT uid, expires_us FROM auth_custom_tokens WHERE hash = ?1");
        find.bindBlob(1, tokenHash(token));
        QString uid;
        qint64 expires = 0;
        if (find.step()) {
            uid = find.columnText(0);
            expires = find.columnInt(1);
        }
        find.reset();
        // Single use: the token is gone whether or not it was still valid.
        db.cached("DELETE FROM auth_custom_tokens WHERE hash = ?1").bindBlob(1, tokenHash(token)).exec();
        db.cached("DELETE FROM auth_custom_tokens WHERE expires_us < ?1").bind(1, nowUs()).exec();
        tx.commit();
        if (uid.isEmpty()) throw authError("invalid-custom-token", QStringLiteral("The sign-in token is not valid."));
        if (expires < nowUs()) throw authError("invalid-custom-token", QStringLiteral("The sign-in token has expired."));
        return ready(d_->signInAs(uid));
    } catch (...) {
        return failed<AuthUser>(std::current_exception());
    }
}

QCoro::Task<> LocalAuth::verifyPhoneNumber(QString, PhoneVerificationCallbacks, std::optional<int>, base::Millis) {
    return failedVoid(std::make_exception_ptr(
        authError("operation-not-allowed", QStringLiteral("Phone sign-in is not available yet."))));
}

QCoro::Task<AuthUser> LocalAuth::signInWithPhoneCredential(PhoneCredential) {
    return failed<AuthUser>(std::make_exception_ptr(
        authError("operation-not-allowed", QStringLiteral("Phone sign-in is not available yet."))));
}

QCoro::Task<AuthUser> LocalAuth::createUserWithEmailAndPassword(QString, QString) {
    return failed<AuthUser>(std::make_exception_ptr(
        authError("operation-not-allowed", QStringLiteral("E-mail sign-in is not available yet."))));
}

QCoro::Task<AuthUser> LocalAuth::signInWithEmailAndPassword(QString, QString) {
    return failed<AuthUser>(std::make_exception_ptr(
        authError("operation-not-allowed", QStringLiteral("E-mail sign-in is not available yet."))));
}

QCoro::Task<> LocalAuth::sendPasswordResetEmail(QString) {
    return failedVoid(std::make_exception_ptr(
        authError("operation-not-allowed", QStringLiteral("E-mail sign-in is not available yet."))));
}

QCoro::Task<> LocalAuth::signOut() {
    d_->setCurrent(std::nullopt);
    return readyVoid();
}

QCoro::Task<> LocalAuth::deleteCurrentUser() {
    return failedVoid(std::make_exception_ptr(
        authError("operation-not-allowed", QStringLiteral("Account deletion is not available yet."))));
}

QCoro::Task<> LocalAuth::updatePhoneNumber(PhoneCredential) {
    return failedVoid(std::make_exception_ptr(
        authError("operation-not-allowed", QStringLiteral("Changing the number is not available yet."))));
}

QCoro::Task<IdTokenResult> LocalAuth::getIdTokenResult(bool) {
    if (!d_->current) {
        return failed<IdTokenResult>(
            std::make_exception_ptr(authError("no-current-user", QStringLiteral("Nobody is signed in."))));
    }
    IdTokenResult r;
    r.token = base::randomId(64);
    r.issuedAt = base::Clock::instance().now();
    r.expirationTime = r.issuedAt + base::Micros(3600LL * 1000000);
    r.authTime = d_->current->lastSignInTime.value_or(r.issuedAt);
    r.signInProvider = d_->current->isAnonymous ? QStringLiteral("anonymous") : QStringLiteral("custom");
    return ready(r);
}

Identity LocalAuth::identity() const {
    Identity id;
    if (d_->current) {
        id.uid = d_->current->uid;
        id.phone = d_->current->phoneNumber;
        id.email = d_->current->email;
        id.anonymous = d_->current->isAnonymous;
    }
    return id;
}

}  // namespace backend::local
