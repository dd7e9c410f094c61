/*
 * Converts meeting documents to FsMeeting values and back, and derives a person's role from the id
 * lists. Status is read by comparing with the same name function that writing uses, so the two
 * directions stay in step. Reading fills gaps with defaults, while writing leaves out unset
 * optional values. Participants and join requests have readers of their own, which take the id
 * from the document id in the same way.
 */
#include "core/firestore/fs_meeting.h"

#include <algorithm>
#include <limits>

#include "base/clock.h"
#include "core/firestore/field_reader.h"

namespace {

const QString kDefaultTitle = QStringLiteral("Zelqo meeting");

}  // namespace

QString meetingStatusName(FsMeetingStatus status) {
    switch (status) {
        case FsMeetingStatus::Scheduled:
            return QStringLiteral("scheduled");
        case FsMeetingStatus::Live:
            return QStringLiteral("live");
        case FsMeetingStatus::Ended:
            return QStringLiteral("ended");
        case FsMeetingStatus::Cancelled:
            return QStringLiteral("cancelled");
    }
    // Reached only by a value outside the enum, since the switch returns for each named status.
    return QStringLiteral("scheduled");
}

// FsMeeting::fromDoc compares with its own "webinar" literal instead of calling this, so the two
// spellings must change together.
QString meetingModeName(FsMeetingMode mode) {
    return mode == FsMeetingMode::Webinar ? QStringLiteral("webinar")
                                          : QStringLiteral("interactive");
}

// The order of the checks is the precedence: an id in both cohostIds and guestIds is a cohost. An
// id found nowhere gives "attendee", even if it isn't in memberIds, so the result doesn't prove
// membership.
QString FsMeeting::roleFor(const QString& uid) const {
    if (uid == hostId) return QStringLiteral("host");
    if (cohostIds.contains(uid)) return QStringLiteral("cohost");
    if (speakerIds.contains(uid)) return QStringLiteral("speaker");
    if (guestIds.contains(uid)) return QStringLiteral("guest");
    return QStringLiteral("attendee");
}

// Goes through roleFor so that the same precedence applies: a speaker who is also listed as a
// guest still counts as staff.
bool FsMeeting::isStaff(const QString& uid) const {
    const QString role = roleFor(uid);
    return role == QLatin1String("host") || role == QLatin1String("cohost") ||
           role == QLatin1String("speaker");
}

FsMeeting FsMeeting::fromDoc(const backend::DocumentSnapshot& doc) {
    const FieldReader r(doc.data(), doc.path());
    FsMeeting m;
    m.id = doc.id();
    m.hostId = r.string(QStringLiteral("hostId"));
    m.title = r.string(QStringLiteral("title"), kDefaultTitle);
    m.inviteeIds = r.stringList(QStringLiteral("inviteeIds"));
    m.memberIds = r.stringList(QStringLiteral("memberIds"));
    // Needs hostId and inviteeIds to be read already. Host a with invitees b and c gives a, b, c;
    // duplicates are kept.
    if (m.memberIds.isEmpty()) m.memberIds = QStringList{m.hostId} + m.inviteeIds;
    m.startsAt = r.time(QStringLiteral("startsAt"));
    if (auto minutes = r.integerFromNumber(QStringLiteral("durationMinutes"))) {
        // Minutes past what seconds can count would overflow the conversion: they saturate.
        constexpr qint64 kMaxMinutes = std::numeric_limits<qint64>::max() / 60;
        // The member holds seconds, so the assignment multiplies by 60: 90 stored minutes become
        // 5400 s. Negative counts are clamped at the mirrored limit, not rejected.
        m.duration = std::chrono::minutes(std::clamp(*minutes, -kMaxMinutes, kMaxMinutes));
    }
    m.videoOn = r.boolean(QStringLiteral("videoOn"), true);
    m.waitingRoom = r.boolean(QStringLiteral("waitingRoom"));
    m.autoRecord = r.boolean(QStringLiteral("autoRecord"));
    const QString status = r.string(QStringLiteral("status"));
    // Scheduled is missing from the list because it is the member's default: an absent, unknown or
    // differently cased status stays Scheduled.
    for (FsMeetingStatus s :
         {FsMeetingStatus::Live, FsMeetingStatus::Ended, FsMeetingStatus::Cancelled}) {
        if (status == meetingStatusName(s)) m.status = s;
    }
    // A meeting without a room name of its own uses its document id as the room.
    m.livekitRoom = r.string(QStringLiteral("livekitRoom"), doc.id());
    m.createdAt = r.time(QStringLiteral("createdAt")).value_or(base::Clock::instance().now());
    m.endedAt = r.time(QStringLiteral("endedAt"));
    m.mode = r.string(QStringLiteral("mode")) == QLatin1String("webinar")
                 ? FsMeetingMode::Webinar
                 : FsMeetingMode::Interactive;
    m.cohostIds = r.stringList(QStringLiteral("cohostIds"));
    m.speakerIds = r.stringList(QStringLiteral("speakerIds"));
    m.guestIds = r.stringList(QStringLiteral("guestIds"));
    m.locked = r.boolean(QStringLiteral("locked"));
    // The fallback repeats the member's initial value in the struct; change both together.
    m.maxParticipants = int(r.integerFromNumber(QStringLiteral("maxParticipants")).value_or(250));
    m.blockedIds = r.stringList(QStringLiteral("blockedIds"));
    m.recordingStatus = r.string(QStringLiteral("recordingStatus"), QStringLiteral("none"));
    m.recordingError = r.optString(QStringLiteral("recordingError"));
    m.presentation = r.map(QStringLiteral("presentation"));
    m.passcode = r.optString(QStringLiteral("passcode"));
    // A document may hold a passcode without the flag, so a non-empty one sets the flag as well.
    m.hasPasscode =
        r.boolean(QStringLiteral("hasPasscode")) || !m.passcode.value_or(QString()).isEmpty();
    m.description = r.optString(QStringLiteral("description"));
    m.cancelReason = r.optString(QStringLiteral("cancelReason"));
    m.hiddenFor = r.stringList(QStringLiteral("hiddenFor"));
    return m;
}

// The id isn't written, since reading takes it from the document id. recordingError, cancelReason
// and hiddenFor are left out too, so the map is not a full copy of the meeting.
backend::Fields FsMeeting::toMap() const {
    backend::Fields f{
        {QStringLiteral("hostId"), hostId},
        {QStringLiteral("title"), title},
        {QStringLiteral("inviteeIds"), inviteeIds},
        {QStringLiteral("memberIds"), memberIds},
        {QStringLiteral("videoOn"), videoOn},
        {QStringLiteral("waitingRoom"), waitingRoom},
        {QStringLiteral("autoRecord"), autoRecord},
        {QStringLiteral("status"), meetingStatusName(status)},
        {QStringLiteral("livekitRoom"), livekitRoom},
        {QStringLiteral("createdAt"), createdAt},
        {QStringLiteral("mode"), meetingModeName(mode)},
        {QStringLiteral("cohostIds"), cohostIds},
        {QStringLiteral("speakerIds"), speakerIds},
        {QStringLiteral("guestIds"), guestIds},
        {QStringLiteral("locked"), locked},
        {QStringLiteral("maxParticipants"), maxParticipants},
        {QStringLiteral("blockedIds"), blockedIds},
        {QStringLiteral("recordingStatus"), recordingStatus},
    };
    if (startsAt) f.insert(QStringLiteral("startsAt"), *startsAt);
    // The cast truncates toward zero: 150 s is written as 2 minutes. Only whole minutes survive a
    // round trip.
    if (duration) {
        f.insert(QStringLiteral("durationMinutes"),
                 qint64(std::chrono::duration_cast<std::chrono::minutes>(*duration).count()));
    }
    if (endedAt) f.insert(QStringLiteral("endedAt"), *endedAt);
    if (presentation) f.insert(QStringLiteral("presentation"), *presentation);
    // Only the flag goes out, even when this client knows the passcode. It is written as true or
    // not at all.
    if (hasPasscode || !passcode.value_or(QString()).isEmpty())
        f.insert(QStringLiteral("hasPasscode"), true);
    if (description && !description->isEmpty())
        f.insert(QStringLiteral("description"), *description);
    return f;
}

MeetingParticipant MeetingParticipant::fromDoc(const backend::DocumentSnapshot& doc) {
    const FieldReader r(doc.data(), doc.path());
    MeetingParticipant p;
    p.id = doc.id();
    p.displayName = r.string(QStringLiteral("displayName"));
    // This is the role stored in the row; it isn't derived through FsMeeting::roleFor, so the two
    // can differ.
    p.role = r.string(QStringLiteral("role"), QStringLiteral("attendee"));
    p.handRaised = r.boolean(QStringLiteral("handRaised"));
    p.mutedAt = r.time(QStringLiteral("mutedAt"));
    p.unmuteAskedAt = r.time(QStringLiteral("unmuteAskedAt"));
    return p;
}

JoinRequest JoinRequest::fromDoc(const backend::DocumentSnapshot& doc) {
    const FieldReader r(doc.data(), doc.path());
    // The braces fill the members in declaration order. Reordering the struct's strings would
    // still compile but swap the names.
    return JoinRequest{doc.id(), r.string(QStringLiteral("displayName")),
                       r.string(QStringLiteral("username"))};
}
