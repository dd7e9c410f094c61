#include "core/firestore/users_repo.h"

#include <exception>
#include <functional>

#include "backend/auth.h"
#include "backend/backend.h"
#include "backend/firestore.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/environment.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/random.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/field_reader.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/record_list.h"
#include "core/firestore/username_rule.h"
#include "platform/preferences_store.h"

namespace {

const QString kUid = QStringLiteral("uid");
const QString kUsername = QStringLiteral("username");
const QString kPhone = QStringLiteral("phoneE164");
const QString kIsOnline = QStringLiteral("isOnline");
const QString kLastSeenAt = QStringLiteral("lastSeenAt");
const QString kSessionId = QStringLiteral("currentSessionId");
const QString kSessionAt = QStringLiteral("currentSessionAt");
const QString kNotSignedIn = QStringLiteral("Not signed in to Firebase");

// The phone number the authentication service verified, else the e-mail address.
QString identityKey(const backend::AuthUser& user) {
    if (!user.phoneNumber.isEmpty()) return user.phoneNumber;
    return user.email;
}

QString asciiDigits(const QString& text) {
    QString out;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9') out.append(c);
    }
    return out;
}

// "user_" + the key's last six digits + "_" + the last four base-36 characters of the time.
QString tempUsername(const QString& identityKey, base::DateTime now) {
    const QString stamp = QString::number(now.toMicrosecondsSinceEpoch(), 36);
    return QStringLiteral("user_") + asciiDigits(identityKey).right(6) + u'_' + stamp.right(4);
}

backend::Fields onlineNow(bool online) {
    return backend::Fields{{kIsOnline, online}, {kLastSeenAt, backend::Value::serverTimestamp()}};
}

QCoro::Task<> ignoreFailure(QCoro::Task<> task) {
    try {
        co_await task;
    } catch (...) {
    }
}

}  // namespace

void UsersRepo::Cache::put(const QString& uid, std::optional<FsUser> user, base::DateTime at) {
    if (auto it = entries.find(uid); it != entries.end()) {
        it->user = std::move(user);
        it->readAt = at;
        return;
    }
    order.push_back(uid);
    entries.insert(uid, CachedUser{std::move(user), at, std::prev(order.end())});
    if (entries.size() > kCacheCapacity) {
        entries.remove(order.front());
        order.pop_front();
    }
}

void UsersRepo::Cache::drop(const QString& uid) {
    if (auto it = entries.find(uid); it != entries.end()) {
        order.erase(it->order);
        entries.erase(it);
    }
}

UsersRepo::UsersRepo()
    : backend_(backend::Backend::instance()),
      paths_(backend_.firestore()),
      prefs_(platform::PreferencesStore::instance()) {}

UsersRepo& UsersRepo::instance() {
    return base::Environment::current().get<UsersRepo>();
}

std::optional<QString> UsersRepo::currentUid() const {
    return ::currentUid(backend_);
}

backend::AuthUser UsersRepo::requireAuthUser(const QString& message) const {
    std::optional<backend::AuthUser> user = backend_.auth().currentUser();
    if (!user || user->uid.isEmpty()) throw base::StateError(message);
    return *user;
}

// --- look-ups

QCoro::Task<std::optional<FsUser>> UsersRepo::fetchById(QString uid) {
    if (!FirestorePaths::isValidId(uid)) co_return std::nullopt;
    const std::shared_ptr<Cache> cache = cache_;
    base::Clock& clock = base::Clock::instance();
    if (auto it = cache->entries.constFind(uid);
        it != cache->entries.cend() && clock.now() - it->readAt < kCacheTtl) {
        co_return it->user;
    }
    const backend::DocumentSnapshot snap = co_await paths_.user(uid).get();
    std::optional<FsUser> user;
    if (snap.exists()) user = FsUser::fromDoc(snap);
    cache->put(uid, user, clock.now());
    co_return user;
}

QCoro::Task<std::optional<FsUser>> UsersRepo::fetchByUsername(QString name) {
    QString n = name.trimmed();
    if (n.startsWith(u'@')) n.remove(0, 1);
    n = n.toLower();
    if (n.isEmpty() || !FirestorePaths::isValidId(n)) co_return std::nullopt;
    const backend::DocumentSnapshot snap = co_await paths_.username(n).get();
    const std::optional<QString> uid = snap.get(kUid).asString();
    if (!uid || uid->isEmpty()) co_return std::nullopt;
    co_return co_await fetchById(*uid);
}

QCoro::Task<std::optional<QString>> UsersRepo::ownerOfUsername(QString name) {
    name = UsernameRule::normalized(name);
    if (!UsernameRule::isValid(name)) co_return std::nullopt;
    const backend::DocumentSnapshot snap = co_await paths_.username(name).get();
    if (!snap.exists()) co_return std::nullopt;
    const std::optional<QString> uid = snap.get(kUid).asString();
    if (!uid || !FirestorePaths::isValidId(*uid)) {
        throw base::StateError(QStringLiteral("The username @%1 has no owner").arg(name));
    }
    co_return *uid;
}

QCoro::Task<std::optional<FsUser>> UsersRepo::fetchByPhoneE164(QString phone) {
    const QString p = phone.trimmed();
    // Accounts without a number store an empty one; they are nobody's match.
    if (p.isEmpty()) co_return std::nullopt;
    const backend::QuerySnapshot snap =
        co_await paths_.users().whereEqualTo(kPhone, p).limit(1).get();
    if (snap.empty()) co_return std::nullopt;
    co_return FsUser::fromDoc(snap.docs().first());
}

base::Stream<QList<FsUser>> UsersRepo::watchUsers(QStringList uids) const {
    QStringList ids;
    for (const QString& uid : uids) {
        if (FirestorePaths::isValidId(uid) && !ids.contains(uid)) ids.append(uid);
    }
    ids = ids.mid(0, 30);
    if (ids.isEmpty()) return base::Stream<QList<FsUser>>::just({});
    return paths_.users().whereDocumentIdIn(ids).snapshots().map(
        [](const backend::QuerySnapshot& snap) {
            return record_list::decodeEach(
                snap.docs(), [](const backend::DocumentSnapshot& d) { return FsUser::fromDoc(d); });
        });
}

base::Stream<std::optional<FsUser>> UsersRepo::watchMe() const {
    using Me = std::optional<FsUser>;
    backend::Backend* backend = &backend_;
    return base::Stream<Me>(
        [backend, paths = paths_](base::Stream<Me>::DataFn onData,
                                  base::Stream<Me>::ErrorFn onError) -> base::Subscription {
            const std::optional<QString> me = ::currentUid(*backend);
            if (!me) return base::Stream<Me>::just(std::nullopt).listen(onData, onError);
            return paths.user(*me).listen(
                [onData, onError](const backend::DocumentSnapshot& snap) {
                    Me user;
                    if (snap.exists()) {
                        try {
                            user = FsUser::fromDoc(snap);
                        } catch (...) {
                            onError(std::current_exception());
                            return;
                        }
                    }
                    onData(user);
                },
                onError);
        });
}

// --- usernames and the profile

QCoro::Task<bool> UsersRepo::isUsernameAvailable(QString name) {
    const QString n = UsernameRule::normalized(name);
    if (!UsernameRule::isValid(n)) co_return false;  // nothing to read for a name nobody can hold
    const backend::DocumentSnapshot snap = co_await paths_.username(n).get();
    if (!snap.exists()) co_return true;
    const std::optional<QString> me = currentUid();
    co_return me&& snap.get(kUid).asString() == *me;
}

QCoro::Task<> UsersRepo::saveProfileIn(FirestorePaths paths, QString me, QString username,
                                       QString previous, backend::Fields profile,
                                       backend::Transaction& tx) {
    const backend::DocumentSnapshot wanted = co_await tx.get(paths.username(username));
    if (wanted.exists() && wanted.get(kUid).asString() != me)
        throw UsernameTakenException(username);
    // The old name is released only when it is reserved for me: a temporary name from the
    // start-up step was never reserved, and someone else's reservation is not mine to drop.
    bool releasePrevious = false;
    if (!previous.isEmpty() && previous != username && FirestorePaths::isValidId(previous)) {
        const backend::DocumentSnapshot old = co_await tx.get(paths.username(previous));
        releasePrevious = old.exists() && old.get(kUid).asString() == me;
    }
    if (releasePrevious) tx.remove(paths.username(previous));
    const backend::Fields reservation{{kUid, me}};
    tx.set(paths.username(username), reservation);
    tx.update(paths.user(me), profile);
}

QCoro::Task<> UsersRepo::updateProfile(QString displayName, QString username,
                                       ProfileUpdate extras) {
    const QString me = requireUid(backend_);
    const QString wanted = UsernameRule::normalized(username);
    if (const QString problem = UsernameRule::problemWith(wanted); !problem.isEmpty()) {
        throw base::ArgumentError(QStringLiteral("Username \"") + wanted +
                                  QStringLiteral("\" is not valid: ") + problem);
    }
    const backend::DocumentSnapshot mine = co_await paths_.user(me).get();
    const QString previous = FieldReader(mine.data(), mine.path()).string(kUsername).toLower();

    backend::Fields profile{{QStringLiteral("displayName"), displayName.trimmed()},
                            {kUsername, wanted}};
    if (extras.avatarUrl) profile.insert(QStringLiteral("avatarUrl"), *extras.avatarUrl);
    if (extras.about) profile.insert(QStringLiteral("about"), *extras.about);
    if (extras.email) profile.insert(QStringLiteral("email"), extras.email->trimmed());
    if (extras.institution)
        profile.insert(QStringLiteral("institution"), extras.institution->trimmed());
    profile.insert(QStringLiteral("profileCompletedAt"), backend::Value::serverTimestamp());

    const std::shared_ptr<Cache> cache = cache_;
    co_await backend_.firestore().runTransaction<void>(std::bind(
        &UsersRepo::saveProfileIn, paths_, me, wanted, previous, profile, std::placeholders::_1));
    // The saved profile is read next (routing after the profile form): not from before.
    cache->drop(me);
}

// --- sign-in and start-up

QCoro::Task<> UsersRepo::writeFreshAccount(backend::DocumentReference ref, backend::Fields data,
                                           QString username) const {
    // One commit: the backend takes a document only with the handle reserved for it.
    const backend::Fields reservation{{kUid, ref.id()}};
    backend::WriteBatch batch = backend_.firestore().batch();
    batch.set(ref, data);
    batch.set(paths_.username(username), reservation);
    co_await batch.commit();
}

FsUser UsersRepo::freshUser(const QString& me, const QString& identityKey) const {
    const base::DateTime now = base::Clock::instance().now();
    FsUser u;
    u.uid = me;
    u.phoneE164 = identityKey;
    u.username = tempUsername(identityKey, now);
    u.displayName = QString();
    u.isOnline = true;
    u.lastSeenAt = now;
    u.verified = false;
    u.autoApproved = false;
    return u;
}

QCoro::Task<std::optional<FsUser>> UsersRepo::moveAccountOfPhone(QString me, QString phone,
                                                                 QString sessionId) {
    backend::QuerySnapshot found;
    try {
        found = co_await paths_.users().whereEqualTo(kPhone, phone).limit(1).get();
    } catch (const std::exception& e) {
        base::log(QStringLiteral("[users-repo] phone-lookup fallback failed: ") +
                  base::errorText(e));
        co_return std::nullopt;
    }
    if (found.empty() || found.docs().first().id() == me) co_return std::nullopt;
    const backend::DocumentSnapshot old = found.docs().first();
    (void)FsUser::fromDoc(old);  // a record that cannot be read is not moved half-way
    base::log(QStringLiteral("[users-repo] migrating user ") + old.id() + QStringLiteral(" -> ") +
              me + QStringLiteral(" (same phone)"));

    backend::Fields copy = old.data();
    copy.insert(kUid, me);
    copy.insert(kSessionId, sessionId);
    copy.insert(kSessionAt, backend::Value::serverTimestamp());
    copy.insert(kIsOnline, true);
    copy.insert(kLastSeenAt, backend::Value::serverTimestamp());

    // The copy and its handle's reservation in one commit: a document shows only a handle
    // reserved for it.
    backend::WriteBatch batch = backend_.firestore().batch();
    batch.set(paths_.user(me), copy);
    const QString name = copy.value(kUsername).asString().value_or(QString()).toLower();
    if (!name.isEmpty() && FirestorePaths::isValidId(name)) {
        const backend::Fields reservation{{kUid, me}};
        batch.set(paths_.username(name), reservation);
    }
    co_await batch.commit();
    // The name's reservation is judged against the old account, so that goes last.
    co_await ignoreFailure(paths_.user(old.id()).remove());

    copy.remove(kLastSeenAt);
    copy.remove(kSessionAt);
    co_return FsUser::fromMap(copy, me);
}

QCoro::Task<FsUser> UsersRepo::upsertOnSignIn() {
    const backend::AuthUser auth = requireAuthUser(kNotSignedIn);
    const QString me = auth.uid;
    const QString key = identityKey(auth);
    const std::shared_ptr<Cache> cache = cache_;
    const backend::DocumentReference ref = paths_.user(me);
    const backend::DocumentSnapshot snap = co_await ref.get();

    if (snap.exists()) {
        const FsUser existing = FsUser::fromDoc(snap);
        const std::optional<QString> session = snap.get(kSessionId).asString();
        if (session && !session->isEmpty())
            base::runDetached(stashLocalSessionId(*session),
                              QStringLiteral("[users-repo] session id "));
        co_await stampWasSignedIn();
        base::runDetached(ref.update(onlineNow(true)), QStringLiteral("[users-repo] online "));
        co_return existing;
    }

    const QString sessionId = base::uuidV4();
    base::runDetached(stashLocalSessionId(sessionId), QStringLiteral("[users-repo] session id "));
    base::log(QStringLiteral("[users-repo] first-time sessionId=") + sessionId +
              QStringLiteral(" for uid=") + me);

    // Only a number the authentication service verified may claim an older account; an
    // e-mail address proves nothing about whose account a stored "phoneE164" is.
    if (!auth.phoneNumber.isEmpty()) {
        std::optional<FsUser> moved = co_await moveAccountOfPhone(me, auth.phoneNumber, sessionId);
        if (moved) {
            co_await stampWasSignedIn();
            cache->drop(me);
            co_return *moved;
        }
    }

    const FsUser fresh = freshUser(me, key);
    backend::Fields data = fresh.toMap();
    data.insert(QStringLiteral("createdAt"), backend::Value::serverTimestamp());
    data.insert(QStringLiteral("verified"), false);
    data.insert(QStringLiteral("autoApproved"), false);
    data.insert(kSessionId, sessionId);
    data.insert(kSessionAt, backend::Value::serverTimestamp());
    co_await writeFreshAccount(ref, data, fresh.username);
    co_await stampWasSignedIn();
    cache->drop(me);
    co_return fresh;
}

QCoro::Task<FsUser> UsersRepo::touchPresenceOnSignedInBoot() {
    const backend::AuthUser auth = requireAuthUser(kNotSignedIn);
    base::runDetached(stampWasSignedIn(), QStringLiteral("[users-repo] signed-in mark "));
    const QString me = auth.uid;
    const std::shared_ptr<Cache> cache = cache_;
    const backend::DocumentReference ref = paths_.user(me);
    const backend::DocumentSnapshot snap = co_await ref.get();
    if (snap.exists()) {
        const FsUser existing = FsUser::fromDoc(snap);
        base::runDetached(ref.update(onlineNow(true)), QStringLiteral("[users-repo] online "));
        co_return existing;
    }
    const FsUser fresh = freshUser(me, identityKey(auth));
    backend::Fields data = fresh.toMap();
    data.insert(QStringLiteral("createdAt"), backend::Value::serverTimestamp());
    data.insert(QStringLiteral("verified"), false);
    data.insert(QStringLiteral("autoApproved"), false);
    co_await writeFreshAccount(ref, data, fresh.username);
    cache->drop(me);
    co_return fresh;
}

QCoro::Task<> UsersRepo::markOffline() {
    const std::optional<QString> me = currentUid();
    if (!me) co_return;
    co_await paths_.user(*me).update(onlineNow(false));
}

QCoro::Task<> UsersRepo::recordEmailSignUp(QString phoneE164) {
    const std::optional<QString> me = currentUid();
    if (!me) co_return;
    const backend::Fields fields{
        {QStringLiteral("phoneE164"), phoneE164},
        {QStringLiteral("phoneVerified"), false},
        {QStringLiteral("emailVerified"), false},
        {QStringLiteral("updatedAt"), backend::Value::serverTimestamp()},
    };
    // The record read at sign-in lacks the number now.
    const std::shared_ptr<Cache> cache = cache_;
    co_await paths_.user(*me).set(fields, backend::SetOptions::mergeFields());
    cache->drop(*me);
}

QCoro::Task<> UsersRepo::recordPhoneChange(QString phoneE164) {
    const std::optional<QString> me = currentUid();
    if (!me) throw base::StateError(QStringLiteral("Not signed in"));
    const backend::Fields change{{QStringLiteral("phoneE164"), phoneE164},
                                 {QStringLiteral("updatedAt"), backend::Value::serverTimestamp()}};
    co_await paths_.user(*me).update(change);
}

// --- local flags

std::optional<QString> UsersRepo::localSessionId() const {
    std::optional<QString> id = prefs_.stringValue(QString::fromLatin1(kSessionIdKey));
    if (id && id->isEmpty()) return std::nullopt;
    return id;
}

QCoro::Task<> UsersRepo::clearLocalSessionId() {
    co_await ignoreFailure(prefs_.remove(QString::fromLatin1(kSessionIdKey)));
}

bool UsersRepo::wasSignedInBefore() {
    return platform::PreferencesStore::instance()
        .boolValue(QString::fromLatin1(kWasSignedInKey))
        .value_or(false);
}

QCoro::Task<> UsersRepo::clearWasSignedIn() {
    co_await ignoreFailure(
        platform::PreferencesStore::instance().remove(QString::fromLatin1(kWasSignedInKey)));
}

QCoro::Task<> UsersRepo::forgetLocalSession() {
    co_await clearWasSignedIn();
    co_await clearLocalSessionId();
}

QCoro::Task<> UsersRepo::stampWasSignedIn() {
    try {
        co_await prefs_.setBool(QString::fromLatin1(kWasSignedInKey), true);
    } catch (const std::exception& e) {
        base::log(QStringLiteral("[users-repo] failed to stamp wasSignedIn: ") +
                  base::errorText(e));
    }
}

QCoro::Task<> UsersRepo::stashLocalSessionId(QString id) {
    try {
        co_await prefs_.setString(QString::fromLatin1(kSessionIdKey), id);
    } catch (const std::exception& e) {
        base::log(QStringLiteral("[users-repo] failed to stash sessionId: ") + base::errorText(e));
    }
}
