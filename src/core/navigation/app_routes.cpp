#include "core/navigation/app_routes.h"

#include "core/navigation/route_paths.h"

QString AppRoutes::afterAuth(const AuthRouteFacts& user) {
    if (user.needsProfileSetup) return route_paths::kProfileSetup;
    if (user.verified) return route_paths::kHome;
    return route_paths::kVerificationPending;
}
