#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

#include "backend/references.h"
#include "base/date_time.h"
#include "base/stream.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/fs_meeting.h"

namespace backend {
class Backend;
}

// What MeetingsRepo::create is given (designated initialisers keep the call sites named).
struct NewMeeting final {
    bool autoRecord = false;
    std::optional<QString> description;
    std::optional<std::chrono::seconds> duration;
    QStringList inviteeIds;
    FsMeetingMode mode = FsMeetingMode::Interactive;
    std::optional<QString> passcode;
    std::optional<base::DateTime> start;  // none: start now
    QString title;
    bool videoOn = true;
    bool waitingRoom = false;
};

// Every read and write of meeting documents and of their participants, join requests and
// admissions. Host actions the backend must enforce go through MeetingControlService.
class MeetingsRepo final {
public:
    MeetingsRepo();
    [[nodiscard]] static MeetingsRepo& instance();

    QCoro::Task<FsMeeting> create(NewMeeting options);
    // None when the document does not exist (or the id cannot name one).
    QCoro::Task<std::optional<FsMeeting>> get(QString meetingId);
    [[nodiscard]] base::Stream<std::optional<FsMeeting>> watchMeeting(const QString& meetingId);
    // My meetings created in the last 7 days, newest first, at most 50, without those I hid.
    // Ends at once without a list when nobody is signed in.
    [[nodiscard]] base::Stream<QList<FsMeeting>> watchUpcoming();
    QCoro::Task<> cancel(QString meetingId, std::optional<QString> reason = std::nullopt);
    QCoro::Task<> hideForMe(QString meetingId);
    QCoro::Task<> end(QString meetingId);

    [[nodiscard]] base::Stream<QList<MeetingParticipant>> watchParticipants(
        const QString& meetingId);
    [[nodiscard]] base::Stream<std::optional<MeetingParticipant>> watchMyParticipant(
        const QString& meetingId, const QString& uid);

    QCoro::Task<> requestJoin(QString meetingId, QString displayName, QString username);
    // Whether my own request to join is waiting; false while nobody is signed in.
    [[nodiscard]] base::Stream<bool> watchMyJoinRequest(const QString& meetingId);
    // Oldest first.
    [[nodiscard]] base::Stream<QList<JoinRequest>> watchJoinRequests(const QString& meetingId);
    QCoro::Task<> approveJoinRequest(QString meetingId, QString uid);
    QCoro::Task<> approveJoinRequestAsGuest(QString meetingId, QString uid);
    QCoro::Task<> declineJoinRequest(QString meetingId, QString uid);

    QCoro::Task<> startPresentation(QString meetingId, QString fileName, QString fileUrl,
                                    QString presenterUid);
    QCoro::Task<> setPresentationPage(QString meetingId, int page);
    QCoro::Task<> endPresentation(QString meetingId);

private:
    [[nodiscard]] std::optional<QString> me() const;
    [[nodiscard]] backend::CollectionReference joinRequests(const QString& meetingId) const;
    [[nodiscard]] backend::CollectionReference joinApprovals(const QString& meetingId) const;
    QCoro::Task<> approve(QString meetingId, QString uid, bool asGuest);

    backend::Backend& backend_;
    const FirestorePaths paths_;
};
