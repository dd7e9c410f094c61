/*
 * Orders the starred messages of many chats into one list and makes the short strings a row shows:
 * preview, age, chat and sender. The functions hold no state of their own, and age() takes the
 * current time as an argument instead of reading a clock.
 */
#include "features/chat/starred_texts.h"

#include <algorithm>

#include "core/firestore/message_labels.h"
#include "ui/date_format.h"

namespace starred_texts {

QList<FsMessage> merged(const QHash<QString, QList<FsMessage>>& byChat) {
    QList<FsMessage> all;
    for (auto it = byChat.cbegin(); it != byChat.cend(); ++it) all.append(it.value());
    // Ties keep one order whatever the hash's: by chat, then id.
    std::sort(all.begin(), all.end(), [](const FsMessage& a, const FsMessage& b) {
        if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
        if (a.chatId != b.chatId) return a.chatId < b.chatId;
        return a.id < b.id;
    });
    return all;
}

// An absent body and an empty one are treated alike: both fall back to the label for the message
// type.
QString preview(const FsMessage& message) {
    const QString body = message.body.value_or(QString());
    if (!body.isEmpty()) return body;
    return messageTypeLabel(message.type, LabelPlace::Starred,
                            message.attachmentName.value_or(QString()));
}

// Units are cut, not rounded: 119 s gives "1m" and 23 h 59 min gives "23h". A createdAt later than
// now makes the seconds negative, which also reads "now".
QString age(base::DateTime createdAt, base::DateTime now) {
    const qint64 seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now - createdAt).count();
    if (seconds < 60) return QStringLiteral("now");
    const qint64 minutes = seconds / 60;
    if (minutes < 60) return QString::number(minutes) + u'm';
    const qint64 hours = minutes / 60;
    if (hours < 24) return QString::number(hours) + u'h';
    const qint64 days = hours / 24;
    if (days < 7) return QString::number(days) + u'd';
    return ui::DateFormat::format(createdAt, u"MMM d");
}

QString chatLabel(const std::optional<FsChat>& chat) {
    return chatListLabel(chat);
}

QString senderLabel(const std::optional<FsUser>& sender) {
    if (!sender) return QStringLiteral("…");
    return sender->displayName.isEmpty() ? u'@' + sender->username : sender->displayName;
}

}  // namespace starred_texts
