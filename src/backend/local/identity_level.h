#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "backend/local/rules.h"
#include "backend/value.h"

namespace backend::local {

class Engine;

// How far the community lets a caller in. The rules, the functions and the storage all ask
// identityLevel(), so that one account is one level everywhere.
enum class IdentityLevel {
    Nobody,      // not signed in
    Anonymous,   // a desktop waiting to pair: its own pairing request, nothing else
    Unverified,  // an account nobody verified yet: its own profile and the verification gate
    Verified,    // a member of the community
    Backend,     // the stand-in itself
};

// Reads a stored document past the rules; none when missing.
using StoredLookup = std::function<std::optional<Fields>(const QString& path)>;
// Such reads of `store`, as the stand-in itself reads it.
[[nodiscard]] StoredLookup readsPastRules(Engine& store);

// The caller's level from their account as the backend knows it: the authentication record's
// anonymous flag (which the authentication service copies into the identity) and the
// "verified" field of users/{uid}, which only the backend and its companion write.
[[nodiscard]] IdentityLevel identityLevel(const Identity& who, const StoredLookup& stored);
// The same, reading the user document from the store.
[[nodiscard]] IdentityLevel identityLevel(const Identity& who, Engine& store);

// The refusal of a caller below `needed` (BackendError: "unauthenticated" for nobody,
// "permission-denied" otherwise); nothing when the level suffices.
void requireLevel(IdentityLevel level, IdentityLevel needed);

}  // namespace backend::local
