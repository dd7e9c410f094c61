#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

#include "core/firestore/fs_message.h"

// What a chat shared, newest first, from one list of its messages (oldest first): photos
// and videos, text messages with a link, and documents, scans and voice notes. Deleted
// messages count nowhere.
struct ChatMediaLists final {
    QList<FsMessage> media;
    QList<FsMessage> links;
    QList<FsMessage> docs;

    [[nodiscard]] static ChatMediaLists from(const QList<FsMessage>& oldestFirst);
    // http or https, any case, up to the next blank.
    [[nodiscard]] static const QRegularExpression& linkPattern();
    // The body's first link, or the whole body when it has none.
    [[nodiscard]] static QString firstLink(const QString& body);
};
