/*
 * Ranks a caller and refuses those ranked too low. The identity's own flags decide first, and the
 * user document is looked up only for a signed-in account that is not anonymous. Ranks are
 * compared by the enum's order, so a new level's position matters.
 */
#include "backend/local/identity_level.h"

#include "backend/errors.h"
#include "backend/local/engine.h"

namespace backend::local {

IdentityLevel identityLevel(const Identity& who, const StoredLookup& stored) {
    if (who.admin) return IdentityLevel::Backend;
    if (who.uid.isEmpty()) return IdentityLevel::Nobody;
    if (who.anonymous) return IdentityLevel::Anonymous;
    const std::optional<Fields> user =
        stored ? stored(QStringLiteral("users/") + who.uid) : std::nullopt;
    // A missing document, a missing field or an empty lookup all leave the account unverified.
    const bool verified = user && user->value(QStringLiteral("verified")) == Value(true);
    return verified ? IdentityLevel::Verified : IdentityLevel::Unverified;
}

StoredLookup readsPastRules(Engine& store) {
    // Holds the store by reference, so the store must outlive the lookup.
    return [&store](const QString& path) -> std::optional<Fields> {
        auto doc = store.read(path, Identity::standIn());
        return doc ? std::optional<Fields>(std::move(doc->data)) : std::nullopt;
    };
}

IdentityLevel identityLevel(const Identity& who, Engine& store) {
    return identityLevel(who, readsPastRules(store));
}

void requireLevel(IdentityLevel level, IdentityLevel needed) {
    if (level >= needed) return;
    if (level == IdentityLevel::Nobody) {
        throw BackendError(QString::fromLatin1(code::kUnauthenticated),
                           QStringLiteral("Sign in to do this."));
    }
    // Anonymous where Unverified is needed ends here; Unverified where Verified is needed falls
    // through.
    if (needed <= IdentityLevel::Unverified) {
        throw BackendError(QString::fromLatin1(code::kPermissionDenied),
                           QStringLiteral("Only a signed-in member can do this."));
    }
    throw BackendError(QString::fromLatin1(code::kPermissionDenied),
                       QStringLiteral("Only a verified member can do this."));
}

}  // namespace backend::local
