/*
 * Turns chats into the titled entries of the forward and share targets. baseEntry builds a line
 * from the chat alone; resolveAll starts with those lines, looks up the other member of direct and
 * broadcast chats, and overwrites title and subtitle where a user was found. Three lists run in
 * parallel by index, so each chat must add exactly one element to each of them. `services` and
 * `contacts` are held by reference across suspensions and must outlive the task.
 */
#include "features/chat/chat_target_entry.h"

#include <vector>

#include "base/errors.h"
#include "base/log.h"
#include "core/contacts/contact_book.h"
#include "features/chat/chat_services.h"

namespace chat_targets {

namespace {

// The first member that isn't me. Without a known uid, or with no other member, the result is
// empty, which resolveAll reads as "no look-up".
QString peerOf(const FsChat& chat, const std::optional<QString>& me) {
    if (!me) return QString();
    for (const QString& uid : chat.memberIds) {
        if (uid != *me) return uid;
    }
    return QString();
}

}  // namespace

ChatTargetEntry baseEntry(const FsChat& chat) {
    const QString title = chat.title.value_or(QString());
    switch (chat.type) {
        case FsChatType::Self:
            return {chat, QStringLiteral("Saved Messages"), QStringLiteral("Just you")};
        case FsChatType::Group:
            // A group of three without a title becomes "Group" and "3 members".
            return {chat, title.isEmpty() ? QStringLiteral("Group") : title,
                    QString::number(chat.memberIds.size()) + QStringLiteral(" members")};
        case FsChatType::Direct:
        case FsChatType::Broadcast:
            break;
    }
    return {chat, title.isEmpty() ? QStringLiteral("Direct chat") : title,
            QStringLiteral("Direct")};
}

QCoro::Task<QList<ChatTargetEntry>> resolveAll(QList<FsChat> chats, std::optional<QString> myUid,
                                               ChatServices& services, const ContactBook& contacts,
                                               QString logTag) {
    QList<ChatTargetEntry> out;
    out.reserve(chats.size());
    // The look-ups all start before the first is awaited.
    std::vector<std::optional<QCoro::Task<std::optional<FsUser>>>> lookups;
    QStringList peers;
    // A std::vector, since tasks can only be moved and QList needs copyable elements.
    lookups.reserve(size_t(chats.size()));
    for (const FsChat& chat : chats) {
        out.append(baseEntry(chat));
        const bool direct = chat.type == FsChatType::Direct || chat.type == FsChatType::Broadcast;
        const QString peer = direct ? peerOf(chat, myUid) : QString();
        peers.append(peer);
        if (peer.isEmpty()) {
            // An empty slot keeps lookups[i], peers[i] and out[i] on the same chat.
            lookups.emplace_back(std::nullopt);
        } else {
            // A QCoro task runs as soon as it is called, so awaiting the tasks in turn below
            // doesn't make the look-ups wait for each other.
            lookups.emplace_back(services.fetchUser(peer));
        }
    }
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (!lookups[size_t(i)]) continue;
        std::optional<FsUser> user;
        // Caught per chat, so that one failed look-up leaves the other entries to be resolved.
        try {
            user = co_await std::move(*lookups[size_t(i)]);
        } catch (const std::exception& e) {
            if (!logTag.isEmpty()) {
                base::log(logTag + QStringLiteral(" couldn't resolve peer ") + peers[i] +
                          QStringLiteral(": ") + base::errorText(e));
            }
            continue;
        }
        if (!user) continue;
        const std::optional<QString> name = contacts.nameFor(user->phoneE164);
        ChatTargetEntry& e = out[i];
        e.title =
            name ? *name : (!user->displayName.isEmpty() ? user->displayName : user->phoneE164);
        // Username "ann" gives "@ann"; without one the base subtitle "Direct" stays.
        if (!user->username.isEmpty()) e.subtitle = u'@' + user->username;
    }
    co_return out;
}

}  // namespace chat_targets
