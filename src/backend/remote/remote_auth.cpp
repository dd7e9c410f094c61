/*
 * Keeps a client-side copy of the signed-in user in step with the server behind a link, and sends
 * the account calls as requests over it. The welcome, pushed events and sign-in answers all end in
 * setUser, which ignores an unchanged user and otherwise tells the listeners. A phone verification
 * outlives its request: its callbacks are stored under a number chosen here, and later events find
 * them by that number.
 */
#include "backend/remote/remote_auth.h"

#include "backend/errors.h"
#include "backend/remote/server_link.h"
#include "backend/wire/protocol.h"
#include "backend/wire/values.h"
#include "base/stream.h"

namespace backend::remote {
namespace {

namespace op = wire::op;

// Wraps the characters without copying them, so it suits string literals, which live as long as
// the program.
QLatin1String key(const char* k) {
    return QLatin1String(k);
}

QCborMap credentialFields(const PhoneCredential& c) {
    QCborMap m;
    m.insert(key("vid"), c.verificationId);
    m.insert(key("code"), c.smsCode);
    return m;
}

// An absent or non-numeric value reads as 0 and so gives the epoch.
base::DateTime dateOf(const QCborValue& v) {
    return base::DateTime::fromMicrosecondsSinceEpoch(v.toInteger());
}

}  // namespace

RemoteAuth::RemoteAuth(ServerLink& link, QObject* parent) : QObject(parent), link_(link) {
    connect(&link_, &ServerLink::stateChanged, this, [this](ServerLink::State state) {
        if (state == ServerLink::State::Connected) onWelcome();
    });
    // A link that is already connected will not announce it again, so its welcome is taken here.
    // Each later reconnection goes through the handler above.
    if (link_.state() == ServerLink::State::Connected) onWelcome();
}

RemoteAuth::~RemoteAuth() = default;

void RemoteAuth::onWelcome() {
    const QCborMap& welcome = link_.welcome();
    // Once a welcome has reported the end, a later one without the flag does not clear it.
    storedSessionEnded_ = storedSessionEnded_ || welcome.value(key("ended")).toBool();
    try {
        setUser(wire::decodeUser(welcome.value(key("user"))));
    } catch (const wire::ProtocolError&) {
        // A user that cannot be decoded counts as signed out.
        setUser(std::nullopt);
    }
}

void RemoteAuth::setUser(std::optional<AuthUser> user) {
    // The same user often arrives twice, as an event and as an answer; listeners hear of it once.
    if (user == user_) return;
    user_ = std::move(user);
    // A callback may add or remove listeners, which could break a loop over the live container.
    // The lookup skips a listener removed during this round, and one added during it is not called
    // by this loop. Each call passes user_ as it stands then, so after a nested change the
    // remaining listeners get the newer value.
    auto copy = listeners_;
    for (auto& [id, fn] : copy) {
        if (listeners_.count(id)) fn(user_);
    }
}

base::Stream<std::optional<AuthUser>> RemoteAuth::authStateChanges() {
    // Streams and subscriptions may outlive this object, so they hold a weak pointer and test it
    // before touching any member.
    std::weak_ptr<bool> alive = alive_;
    using S = base::Stream<std::optional<AuthUser>>;
    return S([this, alive](S::DataFn onData, S::ErrorFn) -> base::Subscription {
        if (alive.expired()) return {};
        const int id = nextListener_++;
        listeners_[id] = onData;
        auto token = std::make_shared<bool>(true);
        // The current state first, from the event loop, unless a change came before it.
        base::detail::postGuarded(token, [this, id, alive, onData] {
            if (!alive.expired() && listeners_.count(id)) onData(user_);
        });
        return base::Subscription([this, id, alive, token]() mutable {
            token.reset();
            if (!alive.expired()) listeners_.erase(id);
        });
    });
}

void RemoteAuth::onEvent(const QCborMap& message) {
    const QString kind = message.value(key("ev")).toString();
    if (kind == wire::ev::kAuth) {
        setUser(wire::decodeUser(message.value(key("user"))));
        return;
    }
    if (kind != wire::ev::kPhone) return;
    const qint64 rid = message.value(key("rid")).toInteger();
    const auto it = verifications_.constFind(rid);
    // Events for a verification that has ended, or was never started here, are ignored.
    if (it == verifications_.constEnd()) return;
    // A copy, because the entry may be removed before the callback is called, and the callback
    // itself may start another verification.
    const PhoneVerificationCallbacks callbacks = *it;
    const QString step = message.value(key("kind")).toString();
    const QString vid = message.value(key("vid")).toString();
    // "sent" and "completed" leave the entry in place, so further events still reach the
    // callbacks; "failed" and "timeout" remove it.
    if (step == QLatin1String("sent")) {
        std::optional<int> resend;
        if (message.value(key("resend")).isInteger())
            resend = int(message.value(key("resend")).toInteger());
        if (callbacks.codeSent) callbacks.codeSent(vid, resend);
    } else if (step == QLatin1String("failed")) {
        verifications_.remove(rid);
        try {
            // Rethrowing lets the catch clauses sort the error by type: an AuthError is handed on
            // as it is, another standard exception is wrapped as internal-error with its text.
            std::rethrow_exception(wire::decodeError(message.value(key("err"))));
        } catch (const AuthError& e) {
            if (callbacks.verificationFailed) callbacks.verificationFailed(e);
        } catch (const std::exception& e) {
            if (callbacks.verificationFailed)
                callbacks.verificationFailed(
                    AuthError(QStringLiteral("internal-error"), QString::fromUtf8(e.what())));
        }
    } else if (step == QLatin1String("completed")) {
        if (callbacks.verificationCompleted)
            callbacks.verificationCompleted(
                PhoneCredential{vid, message.value(key("code")).toString()});
    } else if (step == QLatin1String("timeout")) {
        verifications_.remove(rid);
        if (callbacks.codeAutoRetrievalTimeout) callbacks.codeAutoRetrievalTimeout(vid);
    }
}

QCoro::Task<QCborValue> RemoteAuth::ask(QLatin1String name, QCborMap fields) {
    try {
        co_return co_await link_.request(name, std::move(fields), ServerLink::Retry::Never);
    } catch (const BackendError& e) {
        // Only a lost connection is translated into an auth error; errors with other codes go on
        // unchanged.
        if (e.code() != QLatin1String(code::kUnavailable)) throw;
        throw AuthError(QStringLiteral("network-request-failed"),
                        QStringLiteral("The connection to the backend was lost; try again."));
    }
}

QCoro::Task<AuthUser> RemoteAuth::signIn(QLatin1String name, QCborMap fields) {
    const QCborValue answer = co_await ask(name, std::move(fields));
    const std::optional<AuthUser> user = wire::decodeUser(answer);
    // An answer without a user is a failure here, even though the request itself succeeded.
    if (!user) throw AuthError(QStringLiteral("internal-error"), QStringLiteral("No account."));
    // The server told the change before it answered; this holds if it did not.
    setUser(user);
    // Returns the decoded account and not user_, which a listener called by setUser may already
    // have changed.
    co_return *user;
}

QCoro::Task<AuthUser> RemoteAuth::signInAnonymously() {
    return signIn(op::kSignInAnonymously, {});
}

QCoro::Task<AuthUser> RemoteAuth::signInWithCustomToken(QString token) {
    QCborMap m;
    m.insert(key("token"), token);
    return signIn(op::kSignInWithToken, m);
}

QCoro::Task<> RemoteAuth::verifyPhoneNumber(QString phoneE164, PhoneVerificationCallbacks callbacks,
                                            std::optional<int> forceResendingToken,
                                            base::Millis autoRetrievalTimeout) {
    const qint64 rid = nextVerification_++;
    // Stored before the request goes out, because events for this number can arrive before the
    // answer does.
    verifications_.insert(rid, std::move(callbacks));
    QCborMap m;
    m.insert(key("vreq"), rid);
    m.insert(key("phone"), phoneE164);
    // The field is left out when there is no token, so absence and a token of 0 stay distinct.
    if (forceResendingToken) m.insert(key("resend"), *forceResendingToken);
    m.insert(key("timeoutMs"), qint64(autoRetrievalTimeout.count()));
    // Success leaves the callbacks stored for the events to come. On failure they are removed and
    // the error reaches the caller through the task, not through verificationFailed.
    try {
        co_await ask(op::kVerifyPhone, m);
    } catch (...) {
        verifications_.remove(rid);
        throw;
    }
}

QCoro::Task<AuthUser> RemoteAuth::signInWithPhoneCredential(PhoneCredential credential) {
    return signIn(op::kSignInWithPhone, credentialFields(credential));
}

QCoro::Task<AuthUser> RemoteAuth::createUserWithEmailAndPassword(QString email, QString password) {
    QCborMap m;
    m.insert(key("email"), email);
    m.insert(key("password"), password);
    return signIn(op::kEmailSignUp, m);
}

QCoro::Task<AuthUser> RemoteAuth::signInWithEmailAndPassword(QString email, QString password) {
    QCborMap m;
    m.insert(key("email"), email);
    m.insert(key("password"), password);
    return signIn(op::kEmailSignIn, m);
}

QCoro::Task<> RemoteAuth::sendPasswordResetEmail(QString email) {
    QCborMap m;
    m.insert(key("email"), email);
    co_await ask(op::kPasswordReset, m);
}

QCoro::Task<> RemoteAuth::signOut() {
    // The local user is cleared only after the server has answered; if the request throws, the
    // user stays signed in here.
    co_await ask(op::kSignOut, {});
    setUser(std::nullopt);
}

QCoro::Task<> RemoteAuth::deleteCurrentUser() {
    // As with signing out, a failed request leaves the local user as it was.
    co_await ask(op::kDeleteUser, {});
    setUser(std::nullopt);
}

QCoro::Task<> RemoteAuth::updatePhoneNumber(PhoneCredential credential) {
    // The answer is not used to change user_; a new phone number shows once the server sends the
    // user again.
    co_await ask(op::kUpdatePhone, credentialFields(credential));
}

QCoro::Task<IdTokenResult> RemoteAuth::getIdTokenResult(bool forceRefresh) {
    QCborMap m;
    m.insert(key("force"), forceRefresh);
    // An answer that is not a map becomes an empty one, which gives an empty token and epoch times
    // instead of an error.
    const QCborMap got = (co_await ask(op::kIdToken, m)).toMap();
    IdTokenResult r;
    r.token = got.value(key("token")).toString();
    r.issuedAt = dateOf(got.value(key("iat")));
    r.expirationTime = dateOf(got.value(key("exp")));
    r.authTime = dateOf(got.value(key("auth")));
    r.signInProvider = got.value(key("provider")).toString();
    const QCborMap claims = got.value(key("claims")).toMap();
    // Claims are kept as strings; a value of another CBOR type becomes an empty string under its
    // key.
    for (auto it = claims.constBegin(); it != claims.constEnd(); ++it)
        r.claims.insert(it.key().toString(), it.value().toString());
    co_return r;
}

}  // namespace backend::remote
