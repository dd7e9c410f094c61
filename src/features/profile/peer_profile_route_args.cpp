/*
 * Packs a member's uid into the extra map of a route and reads it back, with one key shared by
 * both directions.
 */
#include "features/profile/peer_profile_route_args.h"

namespace {

const QString kUid = QStringLiteral("uid");

}  // namespace

PeerProfileRouteArgs PeerProfileRouteArgs::from(const QVariant& extra) {
    PeerProfileRouteArgs args;
    args.uid = route_args::text(route_args::mapOf(extra), kUid);
    return args;
}

QVariantMap PeerProfileRouteArgs::toExtra() const {
    return {{kUid, uid}};
}

RouteArgLines PeerProfileRouteArgs::lines() const {
    return {{kUid, uid}};
}
