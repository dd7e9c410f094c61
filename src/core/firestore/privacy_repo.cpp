/*
 * Writes the signed-in member's privacy choices into their own user document and reads them back.
 * The setters build a small field map and leave the account check, the time and the write to
 * merge; the readers fetch the document on each call.
 */
#include "core/firestore/privacy_repo.h"

#include "backend/backend.h"
#include "backend/firestore.h"
#include "base/environment.h"
#include "core/firestore/current_uid.h"

PrivacyRepo::PrivacyRepo() : backend_(backend::Backend::instance()), paths_(backend_.firestore()) {}

PrivacyRepo& PrivacyRepo::instance() {
    return base::Environment::current().get<PrivacyRepo>();
}

QCoro::Task<> PrivacyRepo::merge(backend::Fields fields) {
    const std::optional<QString> me = currentUid(backend_);
    if (!me) co_return;
    fields.insert(QStringLiteral("updatedAt"), backend::Value::serverTimestamp());
    // The merge option keeps the rest of the profile; a plain set would replace the whole document
    // with these few fields. A list is still replaced whole: storing B over A, B leaves B.
    co_await paths_.user(*me).set(fields, backend::SetOptions{true});
}

QCoro::Task<> PrivacyRepo::mirrorStatusPrivacy(QString mode, QStringList except, QStringList only) {
    backend::Fields fields;
    fields.insert(QStringLiteral("statusPrivacy"), mode);
    fields.insert(QStringLiteral("statusPrivacyExcept"), except);
    fields.insert(QStringLiteral("statusPrivacyOnly"), only);
    // Not a coroutine itself: it passes on merge's task, and the map is moved into merge's own
    // parameter so that it outlives this call.
    return merge(std::move(fields));
}

QCoro::Task<> PrivacyRepo::mirrorLastSeenPrivacy(QString mode, QStringList except) {
    backend::Fields fields;
    fields.insert(QStringLiteral("lastSeenPrivacy"), mode);
    fields.insert(QStringLiteral("lastSeenPrivacyExcept"), except);
    return merge(std::move(fields));
}

QCoro::Task<> PrivacyRepo::setProfilePhotoPrivacy(QString value) {
    backend::Fields fields;
    fields.insert(QStringLiteral("profilePhotoPrivacy"), value);
    return merge(std::move(fields));
}

QCoro::Task<std::optional<AccountPrivacy>> PrivacyRepo::accountPrivacy() {
    const std::optional<QString> me = currentUid(backend_);
    if (!me) co_return std::nullopt;
    const backend::DocumentSnapshot snap = co_await paths_.user(*me).get();
    // A missing document reads as an account with nothing stored, which differs from the none
    // given when signed out.
    co_return AccountPrivacy::fromMap(snap.exists() ? snap.data() : backend::Fields{}, *me);
}

QCoro::Task<std::optional<QString>> PrivacyRepo::profilePhotoPrivacy() {
    const std::optional<QString> me = currentUid(backend_);
    if (!me) co_return std::nullopt;
    const backend::DocumentSnapshot snap = co_await paths_.user(*me).get();
    const QString value =
        snap.exists() ? snap.get(QStringLiteral("profilePhotoPrivacy")).toString() : QString();
    // An empty stored value counts as nothing stored.
    co_return value.isEmpty() ? QStringLiteral("everyone") : value;
}
