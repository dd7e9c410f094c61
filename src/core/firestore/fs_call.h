#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "backend/snapshots.h"
#include "backend/value.h"
#include "base/date_time.h"

// Stored by name.
enum class CallType { Audio, Video };
enum class CallStatus { Ringing, Answered, Live, Missed, Rejected, Ended };

[[nodiscard]] QString callTypeName(CallType type);
[[nodiscard]] QString callStatusName(CallStatus status);

// Participant states in a call's "participants" map.
namespace call_participant {
inline constexpr char kJoined[] = "joined";
inline constexpr char kInvited[] = "invited";
inline constexpr char kDeclined[] = "declined";
inline constexpr char kLeft[] = "left";
inline constexpr char kHidden[] = "hidden";
// Written by the backend: an invitee whose ringing timed out unanswered.
inline constexpr char kMissed[] = "missed";
}  // namespace call_participant

// One document of "calls", one to one or in a group.
struct FsCall final {
    QString callId;  // the document id
    QString callerId;
    QString calleeId;  // "" for a group call
    QStringList inviteeIds;
    QStringList memberIds;  // the caller followed by the invitees
    std::optional<QString> chatId;
    CallType type = CallType::Audio;
    CallStatus status = CallStatus::Ringing;
    QString livekitRoom;
    base::DateTime startedAt;
    // When the call was first answered (server time); absent until then and in older calls.
    std::optional<base::DateTime> answeredAt;
    // When media first flowed between its members (server time): a call answered whose rooms
    // never started has none, and no length.
    std::optional<base::DateTime> connectedAt;
    std::optional<base::DateTime> endedAt;
    QMap<QString, QString> participants;  // uid -> state

    [[nodiscard]] bool isGroup() const { return chatId.has_value() || inviteeIds.size() > 1; }
    // Still ringing for that member: not over, and they are invited (an older call keeps no
    // entry for a callee still being rung).
    [[nodiscard]] bool isRingingFor(const QString& uid) const;
    // Over: nothing moves a call out of these states.
    [[nodiscard]] bool isOver() const {
        return status == CallStatus::Ended || status == CallStatus::Rejected ||
               status == CallStatus::Missed;
    }

    // Lenient about absent fields, strict about present ones (RecordFormatError).
    [[nodiscard]] static FsCall fromDoc(const backend::DocumentSnapshot& doc);
    [[nodiscard]] backend::Fields toMap() const;

    friend bool operator==(const FsCall&, const FsCall&) = default;
};
