#pragma once

#include <QString>
#include <optional>

#include "backend/snapshots.h"
#include "base/date_time.h"

// One document of "published_sessions": a recorded meeting or lecture published as a video on
// the outside video service (read only; written by the backend).
struct FsPublishedSession final {
    QString id;  // the document id
    std::optional<QString> title;
    std::optional<QString> meetingTitle;
    std::optional<base::DateTime> publishedAt;  // none when stored as null
    std::optional<QString> videoId;
    std::optional<QString> url;

    // The trimmed title, else the trimmed meeting title, else "Zelqo session".
    [[nodiscard]] QString displayTitle() const;

    [[nodiscard]] static FsPublishedSession fromDoc(const backend::DocumentSnapshot& doc);
    friend bool operator==(const FsPublishedSession&, const FsPublishedSession&) = default;
};
