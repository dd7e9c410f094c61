/*
 * Turns the search text once into a form and a lower-cased key, then tests messages against that
 * key. The leading "@" alone decides between sender and text search, in the constructor as in
 * noResultsText, so senderQuery has to begin with it for a picked sender to filter the list.
 */
#include "features/chat/message_search.h"

MessageSearch::MessageSearch(const QString& query) : query_(query) {
    if (query.isEmpty()) return;
    if (query.startsWith(u'@')) {
        form_ = Form::Sender;
        // "@ Ann" gives the key "ann"; a lone "@" gives an empty key, on which matches() keeps
        // every message.
        key_ = query.mid(1).trimmed().toLower();
    } else {
        form_ = Form::Text;
        key_ = query.toLower();
    }
}

bool MessageSearch::matches(const FsMessage& message, const QString& myUid,
                            const QHash<QString, QString>& senderNames,
                            const QHash<QString, FsUser>& senderUsers) const {
    switch (form_) {
        case Form::None:
            return true;
        case Form::Text:
            return message.body.value_or(QString()).toLower().contains(key_) ||
                   message.attachmentName.value_or(QString()).toLower().contains(key_);
        case Form::Sender:
            break;
    }
    if (key_.isEmpty()) return true;
    // A part is enough, so "@yo" finds my messages; my own name does not, as this returns before
    // the label lookup.
    if (message.senderId == myUid) return QStringLiteral("you").contains(key_);
    const auto user = senderUsers.constFind(message.senderId);
    const QString label =
        user != senderUsers.cend() ? user->displayName : senderNames.value(message.senderId);
    if (label.toLower().contains(key_)) return true;
    // Tried after the label because senderQuery prefers the username, which the display name need
    // not contain.
    return user != senderUsers.cend() && user->username.toLower().contains(key_);
}

QString MessageSearch::noResultsText(const QString& query) {
    const QString quoted = u'"' + query + u'"';
    return query.startsWith(u'@') ? QStringLiteral("No messages from ") + quoted
                                  : QStringLiteral("No messages match ") + quoted;
}

QString MessageSearch::senderQuery(const FsUser& user, const QString& myUid) {
    if (user.uid == myUid) return QStringLiteral("@you");
    return u'@' + (user.username.isEmpty() ? user.displayName : user.username);
}

SenderChip MessageSearch::senderChip(const FsUser& user,
                                     const std::optional<QString>& contactName) {
    SenderChip chip{user, {}, {}};
    if (contactName && !contactName->isEmpty()) {
        chip.label = *contactName;
    } else if (!user.displayName.isEmpty()) {
        chip.label = user.displayName;
    } else {
        chip.label = u'@' + user.username;
    }
    chip.handle = u'@' + (user.username.isEmpty() ? user.displayName : user.username);
    return chip;
}
