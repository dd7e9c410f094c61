#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

#include "backend/snapshots.h"
#include "backend/value.h"
#include "base/date_time.h"

// Stored by name.
enum class FsMeetingStatus { Scheduled, Live, Ended, Cancelled };
enum class FsMeetingMode { Interactive, Webinar };

[[nodiscard]] QString meetingStatusName(FsMeetingStatus status);
[[nodiscard]] QString meetingModeName(FsMeetingMode mode);

// One document of "meetings", read leniently so that documents of older clients, the web
// client and the backend still load.
//
// The passcode itself never goes into the meeting document, which every colleague with the
// link may read: the document only says "hasPasscode", and the passcode's salted digest
// lives beside it where only the backend reads it (see MeetingsRepo::create).
struct FsMeeting final {
    QString id;  // the document id
    QString hostId;
    QString title;
    QStringList inviteeIds;
    QStringList memberIds;
    std::optional<base::DateTime> startsAt;        // none: an instant meeting
    std::optional<std::chrono::seconds> duration;  // whole minutes when read
    bool videoOn = true;
    bool waitingRoom = false;
    bool autoRecord = false;
    FsMeetingStatus status = FsMeetingStatus::Scheduled;
    QString livekitRoom;
    base::DateTime createdAt;
    std::optional<base::DateTime> endedAt;
    FsMeetingMode mode = FsMeetingMode::Interactive;
    QStringList cohostIds;
    QStringList speakerIds;
    QStringList guestIds;
    bool locked = false;
    int maxParticipants = 250;
    QStringList blockedIds;
    QString recordingStatus = QStringLiteral("none");
    // Why the last recording was not saved; written by the backend, gone after a saved one.
    std::optional<QString> recordingError;
    std::optional<backend::Fields> presentation;
    // Known to the creating client; read from a document only when an older client stored it there.
    std::optional<QString> passcode;
    bool hasPasscode = false;
    std::optional<QString> description;
    std::optional<QString> cancelReason;
    QStringList hiddenFor;

    // "host", "cohost", "speaker", "guest" or "attendee"; the first match wins.
    [[nodiscard]] QString roleFor(const QString& uid) const;
    [[nodiscard]] bool isStaff(const QString& uid) const;

    [[nodiscard]] static FsMeeting fromDoc(const backend::DocumentSnapshot& doc);
    // The fields written at creation.
    [[nodiscard]] backend::Fields toMap() const;

    friend bool operator==(const FsMeeting&, const FsMeeting&) = default;
};

// A row the backend keeps for each person in a running meeting's room:
// meetings/{meetingId}/participants/{identity}.
struct MeetingParticipant final {
    QString id;  // the media-room identity, which is the member's uid
    QString displayName;
    QString role = QStringLiteral("attendee");
    bool handRaised = false;
    // When a host last muted this member, and last asked them to unmute.
    std::optional<base::DateTime> mutedAt;
    std::optional<base::DateTime> unmuteAskedAt;

    [[nodiscard]] static MeetingParticipant fromDoc(const backend::DocumentSnapshot& doc);
    friend bool operator==(const MeetingParticipant&, const MeetingParticipant&) = default;
};

// A waiting-room request: meetings/{meetingId}/joinRequests/{uid}.
struct JoinRequest final {
    QString uid;  // the document id
    QString displayName;
    QString username;

    [[nodiscard]] static JoinRequest fromDoc(const backend::DocumentSnapshot& doc);
    friend bool operator==(const JoinRequest&, const JoinRequest&) = default;
};
