#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include "base/date_time.h"
#include "core/firestore/fs_message.h"

// Member id with a time or none: read marks and last-seen times, in the order
// they were delivered.
using MemberTimes = QList<QPair<QString, std::optional<base::DateTime>>>;

enum class TickState { Sent, Delivered, Read };

// What one bubble shows, top to bottom, decided from the message alone.
struct BubbleContent final {
    bool deleted = false;       // only the placeholder
    bool replyPreview = false;  // the message answers another one
    bool location = false;      // a location with a latitude
    bool attachment = false;    // an attachment, or an upload running or failed
    bool uploading = false;     // the attachment block shows the upload card
    bool body = false;          // the text (not for a location with a latitude)
    bool ticks = false;         // mine, and no upload running

    friend bool operator==(const BubbleContent&, const BubbleContent&) = default;
};

enum class LiveLocationPhase { Static, Live, Ended };

// The rules of a message bubble: ticks, times, sizes, blocks and the location's state.
class BubbleRules final {
public:
    BubbleRules() = delete;

    // A message of mine: "read" once every other member's read mark is at or after its
    // creation, "delivered" once any read mark or last-seen time is, else "sent". The times
    // come from three clocks (sender, reader, server); they are compared as they are.
    [[nodiscard]] static TickState tickState(const FsMessage& message, const MemberTimes& readMarks,
                                             const MemberTimes& lastSeen);
    [[nodiscard]] static BubbleContent classify(const FsMessage& message, bool mine);

    // 24-hour local time, "09:05".
    [[nodiscard]] static QString hhmm(base::DateTime time);
    // "512 B", "1.5 KB", "3.2 MB", "1.00 GB".
    [[nodiscard]] static QString formatBytes(qint64 size);
    // "Uploading… 42%" as a whole number from 0 to 100.
    [[nodiscard]] static int uploadPercent(double progress);
    [[nodiscard]] static bool isPdf(const FsMessage& message);

    [[nodiscard]] static LiveLocationPhase livePhase(const FsMessage& message, base::DateTime now);
    // "Live · 12 min remaining" and the like; empty without an end time.
    [[nodiscard]] static QString liveRemaining(const FsMessage& message, base::DateTime now);
    // "12.97160, 77.59456"; empty without both coordinates.
    [[nodiscard]] static QString coordinates(const FsMessage& message);

    // The label of a replied-to message without text, by its type; empty for text and system.
    [[nodiscard]] static QString replyLabel(FsMsgType type);
};
