#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QString>
#include <chrono>
#include <list>
#include <memory>
#include <optional>

#include "backend/value.h"
#include "base/date_time.h"
#include "base/stream.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/fs_user.h"
#include "core/firestore/username_taken_exception.h"

namespace backend {
class Backend;
class Transaction;
struct AuthUser;
}  // namespace backend

namespace platform {
class PreferencesStore;
}

// The fields of a profile save besides the name and the username; each one is written only
// when given.
struct ProfileUpdate final {
    std::optional<QString> about;
    std::optional<QString> avatarUrl;
    std::optional<QString> email;
    std::optional<QString> institution;
};

// User documents and usernames: look-ups through a short-lived cache, the signed-in user's
// own document, username reservation, and the sign-in and start-up steps that create, move
// or refresh that document. Also owns the two local flags of this computer's sign-in. One
// instance per environment; its only state is the cache.
class UsersRepo final {
public:
    static constexpr auto kCacheTtl = std::chrono::seconds(30);
    static constexpr int kCacheCapacity = 500;
    static constexpr char kSessionIdKey[] = "zelqo.session.id";
    static constexpr char kWasSignedInKey[] = "zelqo.was.signed.in";

    UsersRepo();
    [[nodiscard]] static UsersRepo& instance();

    [[nodiscard]] std::optional<QString> currentUid() const;

    // None when the user has no document (remembered too) or the id cannot name one.
    [[nodiscard]] QCoro::Task<std::optional<FsUser>> fetchById(QString uid);
    // Takes the name with or without a leading "@", blanks and capitals.
    [[nodiscard]] QCoro::Task<std::optional<FsUser>> fetchByUsername(QString name);
    // The owner of a username as typed exactly (no trimming): none when no account holds it
    // or it is not a valid username (nothing is read then). StateError when the record
    // names no owner.
    [[nodiscard]] QCoro::Task<std::optional<QString>> ownerOfUsername(QString name);
    // Not cached; none for an empty number.
    [[nodiscard]] QCoro::Task<std::optional<FsUser>> fetchByPhoneE164(QString phone);
    // My document live; none while it is missing. Signed out: a single none.
    [[nodiscard]] base::Stream<std::optional<FsUser>> watchMe() const;
    // The users among `uids` (at most 30, the in-list limit) that have a document, live, in
    // the order of the results. Ids that cannot name a user are left out.
    [[nodiscard]] base::Stream<QList<FsUser>> watchUsers(QStringList uids) const;
    // False for two characters or fewer after trimming (without a read) and for a name that
    // cannot be a username at all; a name that is mine counts as free.
    [[nodiscard]] QCoro::Task<bool> isUsernameAvailable(QString name);
    // Releases my old username, reserves the new one and saves the profile in one
    // transaction. UsernameTakenException when another account holds the name (nothing is
    // written); ArgumentError for a name that cannot be a username; "Not signed in".
    [[nodiscard]] QCoro::Task<> updateProfile(QString displayName, QString username,
                                              ProfileUpdate extras = {});

    // Right after every sign-in: adopts the account's session (existing document), moves an
    // older account of the same verified phone number to this user id, or creates a fresh
    // account. "Not signed in to Firebase" with nobody signed in.
    [[nodiscard]] QCoro::Task<FsUser> upsertOnSignIn();
    // Start-up with a restored sign-in: marks me online, or creates my document when it is
    // missing (without a username reservation or session keys).
    [[nodiscard]] QCoro::Task<FsUser> touchPresenceOnSignedInBoot();
    // Does nothing when nobody is signed in; a failed write reaches the caller.
    [[nodiscard]] QCoro::Task<> markOffline();
    // After an email sign-up: the number typed for finding colleagues, not verified (nor is
    // the email yet). Does nothing when nobody is signed in.
    [[nodiscard]] QCoro::Task<> recordEmailSignUp(QString phoneE164);
    // Writes my verified new number after the account moved to it.
    [[nodiscard]] QCoro::Task<> recordPhoneChange(QString phoneE164);

    [[nodiscard]] std::optional<QString> localSessionId() const;
    [[nodiscard]] QCoro::Task<> clearLocalSessionId();
    [[nodiscard]] static bool wasSignedInBefore();
    [[nodiscard]] static QCoro::Task<> clearWasSignedIn();
    // Both marks of this desktop's session, so the next start does not wait for it to return.
    [[nodiscard]] QCoro::Task<> forgetLocalSession();

private:
    struct CachedUser {
        std::optional<FsUser> user;
        base::DateTime readAt;
        std::list<QString>::iterator order;
    };
    struct Cache {
        QHash<QString, CachedUser> entries;
        std::list<QString> order;  // insertion order, oldest first
        void put(const QString& uid, std::optional<FsUser> user, base::DateTime at);
        void drop(const QString& uid);
    };

    [[nodiscard]] backend::AuthUser requireAuthUser(const QString& message) const;
    [[nodiscard]] QCoro::Task<> stampWasSignedIn();
    [[nodiscard]] QCoro::Task<> stashLocalSessionId(QString id);
    [[nodiscard]] QCoro::Task<std::optional<FsUser>> moveAccountOfPhone(QString me, QString phone,
                                                                        QString sessionId);
    [[nodiscard]] FsUser freshUser(const QString& me, const QString& identityKey) const;
    [[nodiscard]] QCoro::Task<> writeFreshAccount(backend::DocumentReference ref,
                                                  backend::Fields data, QString username) const;
    [[nodiscard]] static QCoro::Task<> saveProfileIn(FirestorePaths paths, QString me,
                                                     QString username, QString previous,
                                                     backend::Fields profile,
                                                     backend::Transaction& tx);

    backend::Backend& backend_;
    const FirestorePaths paths_;
    platform::PreferencesStore& prefs_;
    std::shared_ptr<Cache> cache_ = std::make_shared<Cache>();
};
