#pragma once

#include <QVariant>

#include "ui/route_args.h"

// What opens a conversation: the chat, the title and subtitle shown until the chat's own
// record arrives, whether an empty direct chat is deleted when the member leaves it, and the
// message to show at its place (a starred one), if any.
struct ChatRouteArgs final {
    QString chatId;
    QString title = QStringLiteral("Chat");
    QString subtitle;
    bool deleteIfEmptyOnPop = false;
    QString messageId;

    [[nodiscard]] static ChatRouteArgs from(const QVariant& extra);
    // The extra that opens this chat.
    [[nodiscard]] QVariantMap toExtra() const;
    [[nodiscard]] RouteArgLines lines() const;
};
