/*
 * Looks up the signed-in user's uid, treating an empty uid as signed out; requireUid turns that
 * case into a StateError carrying the caller's message.
 */
#include "core/firestore/current_uid.h"

#include "backend/auth.h"
#include "backend/backend.h"
#include "base/errors.h"

std::optional<QString> currentUid(backend::Backend& backend) {
    auto user = backend.auth().currentUser();
    if (!user || user->uid.isEmpty()) return std::nullopt;
    return user->uid;
}

QString requireUid(backend::Backend& backend, const QString& message) {
    auto uid = currentUid(backend);
    if (!uid) throw base::StateError(message);
    return *uid;
}
