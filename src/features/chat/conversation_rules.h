#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "base/date_time.h"
#include "core/firestore/fs_group_member.h"
#include "core/firestore/fs_message.h"
#include "core/firestore/fs_user.h"

// The conversation's own rules beyond single bubbles: which message the read mark names,
// how senders and peers are labelled, and how a last-seen time reads.
class ConversationRules final {
public:
    static constexpr auto kOnlineWindow = std::chrono::seconds(120);

    ConversationRules() = delete;

    // The newest message that someone else sent, or the newest of all when every one is
    // mine; none for an empty list.
    [[nodiscard]] static std::optional<QString> readMarkTarget(const QList<FsMessage>& ascending,
                                                               const QString& me);
    // A group sender's label: the phone-book name of their number, else the number, else
    // "@" + username, else "…" (also for a user that was not found).
    [[nodiscard]] static QString senderLabel(const std::optional<FsUser>& user,
                                             const std::optional<QString>& contactName);
    // "online" in the header: a last-seen time less than 120 s before now.
    [[nodiscard]] static bool isOnline(const std::optional<base::DateTime>& lastSeen,
                                       base::DateTime now);
    // "last seen just now", "… 5 min ago", "… 2 hours ago", "… today at 09:05",
    // "… yesterday at 21:40", "last seen Mon 08:15".
    [[nodiscard]] static QString formatLastSeen(base::DateTime seen, base::DateTime now);
    // Why I may not post in a group now, shown in place of the composer: the group lets only
    // admins post, or an admin paused me; none while I may (and in every other chat). The
    // backend holds the same rules.
    [[nodiscard]] static std::optional<QString> postingRefusal(
        bool isGroup, bool onlyAdminsCanMessage, const std::optional<FsGroupMember>& mine,
        base::DateTime now);
    // The first letter of the display name, else of the username, else the first digit of
    // the phone, else "?"; upper case.
    [[nodiscard]] static QString initialFor(const FsUser& user);
};
