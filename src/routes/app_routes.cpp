/*
 * Picks the next path from the user's state; an unfinished profile goes before verification.
 */
#include "routes/app_routes.h"

QString AppRoutes::afterAuth(const AuthRouteFacts& user) {
    if (user.needsProfileSetup) return QStringLiteral("/profile-setup");
    if (user.verified) return QStringLiteral("/home");
    return QStringLiteral("/verification-pending");
}
