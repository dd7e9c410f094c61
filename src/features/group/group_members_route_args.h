#pragma once

#include <QVariant>
#include <QVariantMap>

// What opens a group's members page: the chat and the title the conversation shows.
struct GroupMembersRouteArgs final {
    QString chatId;
    QString title;

    [[nodiscard]] static GroupMembersRouteArgs from(const QVariant& extra);
    [[nodiscard]] QVariantMap toExtra() const;
};
