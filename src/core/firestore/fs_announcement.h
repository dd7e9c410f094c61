#pragma once

#include <QString>
#include <optional>

#include "backend/snapshots.h"
#include "base/date_time.h"

// One document of "announcements", published for the whole community (read only).
struct FsAnnouncement final {
    QString title;
    QString body;
    std::optional<QString> link;
    base::DateTime createdAt;
    bool active = true;

    [[nodiscard]] static FsAnnouncement fromDoc(const backend::DocumentSnapshot& doc);
    friend bool operator==(const FsAnnouncement&, const FsAnnouncement&) = default;
};
