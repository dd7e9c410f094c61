#include "features/viewers/chat_media_route_args.h"

#include "ui/route_args.h"

ChatMediaRouteArgs ChatMediaRouteArgs::from(const QVariant& extra) {
    const QVariantMap map = route_args::mapOf(extra);
    return {route_args::text(map, QStringLiteral("chatId")),
            route_args::text(map, QStringLiteral("title"))};
}

QVariantMap ChatMediaRouteArgs::toExtra() const {
    return {{QStringLiteral("chatId"), chatId}, {QStringLiteral("title"), title}};
}
