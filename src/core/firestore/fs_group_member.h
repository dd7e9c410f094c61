#pragma once

#include <QString>
#include <optional>

#include "backend/snapshots.h"
#include "base/date_time.h"

// A group member as read from chats/{chatId}/members/{uid}. A missing role reads as
// "member"; a pause counts only until its end, although the role stays "paused".
struct FsGroupMember final {
    static const QString kAdmin;
    static const QString kMember;
    static const QString kPaused;
    static const QString kBanned;

    QString uid;
    QString role = kMember;
    std::optional<base::DateTime> pausedUntil;
    std::optional<base::DateTime> bannedAt;
    std::optional<base::DateTime> joinedAt;
    std::optional<base::DateTime> lastReadAt;  // the member's own device clock

    [[nodiscard]] static FsGroupMember fromDoc(const backend::DocumentSnapshot& doc);

    [[nodiscard]] bool isAdmin() const { return role == kAdmin; }
    [[nodiscard]] bool isBanned() const { return role == kBanned; }
    [[nodiscard]] bool isPausedAt(const base::DateTime& now) const;

    friend bool operator==(const FsGroupMember&, const FsGroupMember&) = default;
};
