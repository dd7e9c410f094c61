/*
 * Packs the chat id and title into a navigation map and reads them back; both directions must use
 * the same two keys.
 */
#include "features/group/group_members_route_args.h"

#include "ui/route_args.h"

GroupMembersRouteArgs GroupMembersRouteArgs::from(const QVariant& extra) {
    const QVariantMap map = route_args::mapOf(extra);
    return {route_args::text(map, QStringLiteral("chatId")),
            route_args::text(map, QStringLiteral("title"))};
}

QVariantMap GroupMembersRouteArgs::toExtra() const {
    return {{QStringLiteral("chatId"), chatId}, {QStringLiteral("title"), title}};
}
