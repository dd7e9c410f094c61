/*
 * Carries a conversation's arguments through navigation as a map and back. from() and toExtra()
 * use the same keys, so what one writes the other reads; lines() gives the same values as key and
 * text pairs.
 */
#include "features/chat/chat_route_args.h"

namespace {

const QString kChatId = QStringLiteral("chatId");
const QString kTitle = QStringLiteral("title");
const QString kSubtitle = QStringLiteral("subtitle");
const QString kDeleteIfEmptyOnPop = QStringLiteral("deleteIfEmptyOnPop");
const QString kMessageId = QStringLiteral("messageId");

}  // namespace

ChatRouteArgs ChatRouteArgs::from(const QVariant& extra) {
    const QVariantMap map = route_args::mapOf(extra);
    ChatRouteArgs args;
    args.chatId = route_args::text(map, kChatId);
    // The fallback repeats the struct's own default, so a map without a title and a fresh
    // ChatRouteArgs agree.
    args.title = route_args::text(map, kTitle, QStringLiteral("Chat"));
    args.subtitle = route_args::text(map, kSubtitle);
    args.deleteIfEmptyOnPop = route_args::flag(map, kDeleteIfEmptyOnPop, false);
    args.messageId = route_args::text(map, kMessageId);
    return args;
}

QVariantMap ChatRouteArgs::toExtra() const {
    QVariantMap extra{{kChatId, chatId},
                      {kTitle, title},
                      {kSubtitle, subtitle},
                      {kDeleteIfEmptyOnPop, deleteIfEmptyOnPop}};
    // An empty id is left out, so the key is there only when a message is to be shown; lines()
    // does the same.
    if (!messageId.isEmpty()) extra.insert(kMessageId, messageId);
    return extra;
}

RouteArgLines ChatRouteArgs::lines() const {
    RouteArgLines out{{kChatId, chatId},
                      {kTitle, title},
                      {kSubtitle, subtitle},
                      {kDeleteIfEmptyOnPop, route_args::yesNo(deleteIfEmptyOnPop)}};
    if (!messageId.isEmpty()) out.append({kMessageId, messageId});
    return out;
}
