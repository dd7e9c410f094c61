#include "features/chat/chat_route_args.h"

namespace {

const QString kChatId = QStringLiteral("chatId");
const QString kTitle = QStringLiteral("title");
const QString kSubtitle = QStringLiteral("subtitle");
const QString kDeleteIfEmptyOnPop = QStringLiteral("deleteIfEmptyOnPop");

}  // namespace

ChatRouteArgs ChatRouteArgs::from(const QVariant& extra) {
    const QVariantMap map = route_args::mapOf(extra);
    ChatRouteArgs args;
    args.chatId = route_args::text(map, kChatId);
    args.title = route_args::text(map, kTitle, QStringLiteral("Chat"));
    args.subtitle = route_args::text(map, kSubtitle);
    args.deleteIfEmptyOnPop = route_args::flag(map, kDeleteIfEmptyOnPop, false);
    return args;
}

QVariantMap ChatRouteArgs::toExtra() const {
    return {{kChatId, chatId},
            {kTitle, title},
            {kSubtitle, subtitle},
            {kDeleteIfEmptyOnPop, deleteIfEmptyOnPop}};
}

RouteArgLines ChatRouteArgs::lines() const {
    return {{kChatId, chatId},
            {kTitle, title},
            {kSubtitle, subtitle},
            {kDeleteIfEmptyOnPop, route_args::yesNo(deleteIfEmptyOnPop)}};
}
