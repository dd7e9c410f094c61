#pragma once

#include <QVariant>
#include <QVariantMap>

// What opens a conversation's media: the chat and the title the conversation was opened with.
struct ChatMediaRouteArgs final {
    QString chatId;
    QString title;

    [[nodiscard]] static ChatMediaRouteArgs from(const QVariant& extra);
    [[nodiscard]] QVariantMap toExtra() const;
};
