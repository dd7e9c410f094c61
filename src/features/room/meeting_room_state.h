#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "backend/value.h"
#include "base/date_time.h"
#include "base/subscription.h"
#include "base/timer.h"
#include "core/firestore/fs_meeting.h"
#include "core/meetings/presentation_repo.h"

class CallSessionState;

// What a meeting adds to its room, without widgets: my admission's role and what it lets me
// publish, the meeting document (mode, recording, slides), the waiting room's requests for
// hosts, and my own participant row (a raised hand, the host's mutes and asks). A call that
// is not a meeting leaves all of it at rest: everyone may publish.
class MeetingRoomState final : public QObject {
    Q_OBJECT
public:
    MeetingRoomState(QString meetingId, const CallSessionState& session, QObject* parent = nullptr);

    // The backend's admission: a meeting or not, and as whom.
    void admit(bool isMeeting, const QString& role, const QString& mode);
    // Follows the meeting's documents once I am in its room.
    void follow();
    void dispose();

    [[nodiscard]] bool isMeeting() const { return isMeeting_; }
    [[nodiscard]] const QString& role() const { return role_; }
    [[nodiscard]] const QString& mode() const { return mode_; }
    [[nodiscard]] bool canPublish() const { return canPublish_; }
    [[nodiscard]] bool roleCanPublish(const QString& role) const;
    [[nodiscard]] bool isHostOrCohost() const;
    [[nodiscard]] bool isHost() const;
    // Whether a participant's messages may draw on everyone's board.
    [[nodiscard]] bool mayPublish(const QString& identity) const;

    // The latest meeting document (meetings only).
    [[nodiscard]] const std::optional<FsMeeting>& meeting() const { return meeting_; }
    [[nodiscard]] const QString& recordingStatus() const { return recordingStatus_; }
    // A recording runs or is being saved.
    [[nodiscard]] bool recording() const;
    [[nodiscard]] const std::optional<backend::Fields>& presentation() const {
        return presentation_;
    }
    [[nodiscard]] const QList<JoinRequest>& joinRequests() const { return joinRequests_; }
    [[nodiscard]] bool followsJoinRequests() const { return joinRequestsSub_.isActive(); }

    [[nodiscard]] bool handRaised() const { return handRaised_; }
    // The host's mute of me holds: muted, and not asked to unmute since.
    [[nodiscard]] bool heldByHost() const {
        return mutedAt_ && (!unmuteAskedAt_ || *unmuteAskedAt_ < *mutedAt_);
    }
    QCoro::Task<> toggleHand();

    // --- slides
    [[nodiscard]] std::optional<FsPresentation> activePresentation() const;
    [[nodiscard]] bool iAmPresenter() const;
    [[nodiscard]] bool presentationBusy() const { return presentationBusy_; }
    // Picks, uploads and announces a deck; a second press while one is starting does nothing.
    QCoro::Task<> startPresentation();
    // Pages below 1 are ignored; not awaited, failures ignored.
    void presentationPage(int page);
    void endPresentation();

signals:
    void changed();
    void notice(const QString& text, base::Millis duration);
    // A waiting-room request arrived: a snack bar with "Admit" that opens the waiting room.
    void joinRequestWaiting(const QString& text);
    // The meeting is gone or ended: the room is left for the home screen.
    void ended();
    // My role now lets me publish, or no longer does.
    void publishAllowedChanged(bool allowed);
    // The host muted my microphone.
    void mutedByHost();

private:
    void onMeetingUpdate(const std::optional<FsMeeting>& meeting);
    void followJoinRequests();
    void onMyParticipant(const std::optional<MeetingParticipant>& me);
    void onJoinRequests(const QList<JoinRequest>& requests);
    void say(const QString& text, base::Millis duration);
    [[nodiscard]] bool alive() const { return !disposed_; }

    const QString meetingId_;
    const CallSessionState& session_;
    bool disposed_ = false;
    bool isMeeting_ = false;
    QString role_ = QStringLiteral("participant");
    QString mode_ = QStringLiteral("interactive");
    bool canPublish_ = true;

    base::Subscription meetingSub_;
    base::Subscription myParticipantSub_;
    base::Subscription joinRequestsSub_;
    std::optional<FsMeeting> meeting_;
    QString recordingStatus_ = QStringLiteral("none");
    bool autoRecordStarted_ = false;
    std::optional<backend::Fields> presentation_;
    QList<JoinRequest> joinRequests_;
    int lastJoinRequestCount_ = 0;
    bool presentationBusy_ = false;
    bool myRowSeen_ = false;
    std::optional<base::DateTime> mutedAt_;
    std::optional<base::DateTime> unmuteAskedAt_;
    bool handRaised_ = false;
};
