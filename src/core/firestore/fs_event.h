#pragma once

#include <QString>
#include <optional>

#include "backend/snapshots.h"
#include "base/date_time.h"

// One document of "events", an event listing published for the whole community (read only).
struct FsEvent final {
    QString title = QStringLiteral("Event");
    QString description;
    QString venue;
    base::DateTime startsAt;
    std::optional<base::DateTime> endsAt;
    std::optional<QString> bannerUrl;
    std::optional<QString> externalUrl;
    std::optional<QString> meetingUrl;
    std::optional<QString> advanceMessage;
    std::optional<QString> meetingId;  // when the event is held as a meeting of the program
    bool published = false;

    [[nodiscard]] static FsEvent fromDoc(const backend::DocumentSnapshot& doc);
    friend bool operator==(const FsEvent&, const FsEvent&) = default;
};
