#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "backend/value.h"
#include "base/subscription.h"
#include "base/timer.h"
#include "core/firestore/fs_call.h"
#include "core/firestore/fs_meeting.h"
#include "core/meetings/presentation_repo.h"
#include "features/calls/start_call_route_args.h"
#include "features/room/call_data_message.h"
#include "media_room/room_types.h"

namespace media_room {
class Room;
}
struct FsUser;

// One line of the in-call chat; my own lines carry the name "You".
struct CallChatLine final {
    QString name;
    QString text;
    bool mine = false;
    bool operator==(const CallChatLine&) const = default;
};

// One reaction floating over the room for a few seconds.
struct FloatingReaction final {
    int id = 0;
    QString emoji;
    QString name;
    bool operator==(const FloatingReaction&) const = default;
};

// The session of one call or meeting room, without widgets: joining through the access
// token, what I publish, the room's participants and events, the call and meeting documents,
// the in-call toggles, chat, reactions and the whiteboard, and the ways out. Owned by the
// StartCallScreen; dispose() (or its end) leaves the room and cancels everything, and work
// still running afterwards touches nothing of it.
class StartCallScreenState final : public QObject {
    Q_OBJECT
public:
    enum class ViewMode { Speaker, Gallery };
    enum class HangUpChoice { Cancel, JustLeave, EndForEveryone };

    static constexpr base::Millis kEarpieceTick{400};
    static constexpr int kEarpieceTicks = 10;
    static constexpr base::Millis kSpeakerRecheck{300};
    static constexpr base::Millis kReactionLife{4000};
    static constexpr int kReactionsShown = 5;
    static constexpr base::Millis kNotice{4000};
    // How long "Declined" or "No answer" stays before the screen closes.
    static constexpr base::Millis kOutcomeShown{2000};

    explicit StartCallScreenState(StartCallRouteArgs args, QObject* parent = nullptr);
    ~StartCallScreenState() override;

    // Keep-awake on, the join started, the call document followed.
    void start();
    // Leaves the room without waiting and releases everything; a second call does nothing.
    void dispose();
    [[nodiscard]] bool isDisposed() const { return disposed_; }

    // Asked whenever the host leaves a meeting, with whether a recording runs: the meeting
    // ends for everyone only when the host says so. Without a chooser the host just leaves.
    using HangUpChooser = std::function<QCoro::Task<HangUpChoice>(bool recording)>;
    void setHangUpChooser(HangUpChooser chooser) { chooser_ = std::move(chooser); }

    // --- the session
    [[nodiscard]] const StartCallRouteArgs& args() const { return args_; }
    [[nodiscard]] const QString& callId() const { return args_.callId; }
    [[nodiscard]] media_room::Room* room() const { return room_.get(); }
    [[nodiscard]] const std::optional<media_room::Participant>& localParticipant() const {
        return local_;
    }
    [[nodiscard]] const QList<media_room::Participant>& remotes() const { return remotes_; }
    // My identity in the room, or my uid before the room answered.
    [[nodiscard]] QString myIdentity() const;
    [[nodiscard]] bool connecting() const { return connecting_; }
    // The room's media connection is being restored ("Reconnecting…").
    [[nodiscard]] bool reconnecting() const { return reconnecting_; }
    [[nodiscard]] const std::optional<QString>& connectError() const { return connectError_; }
    [[nodiscard]] bool isMeeting() const { return isMeeting_; }
    [[nodiscard]] const QString& role() const { return role_; }
    [[nodiscard]] const QString& mode() const { return mode_; }
    [[nodiscard]] bool canPublish() const { return canPublish_; }
    [[nodiscard]] bool roleCanPublish(const QString& role) const;
    [[nodiscard]] bool isHostOrCohost() const;

    // --- the documents
    [[nodiscard]] const std::optional<FsCall>& call() const { return call_; }
    [[nodiscard]] bool callDocSeen() const { return callDocSeen_; }
    [[nodiscard]] const std::optional<QString>& peerPhone() const { return peerPhone_; }
    [[nodiscard]] const std::optional<QString>& peerAvatarUrl() const { return peerAvatarUrl_; }
    // How a call that never got going ended ("Declined", "No answer"), shown until the screen
    // closes; none otherwise.
    [[nodiscard]] const std::optional<QString>& outcome() const { return outcome_; }
    // The latest meeting document (meetings only).
    [[nodiscard]] const std::optional<FsMeeting>& meeting() const { return meeting_; }
    [[nodiscard]] const QString& recordingStatus() const { return recordingStatus_; }
    [[nodiscard]] const std::optional<backend::Fields>& presentation() const {
        return presentation_;
    }
    [[nodiscard]] const QList<JoinRequest>& joinRequests() const { return joinRequests_; }
    // Loudest first, as the room last reported them.
    [[nodiscard]] const QStringList& activeSpeakers() const { return activeSpeakers_; }
    // The group call's participant states (uid to "joined", "invited", ...); empty otherwise.
    [[nodiscard]] QMap<QString, QString> callParticipantStates() const;
    [[nodiscard]] bool isGroup() const { return isGroupCall(); }
    [[nodiscard]] bool followsJoinRequests() const { return joinRequestsSub_.isActive(); }

    // --- the toggles
    [[nodiscard]] bool muted() const { return muted_; }
    [[nodiscard]] bool cameraOn() const { return cameraOn_; }
    [[nodiscard]] bool speakerOn() const { return speakerOn_; }
    [[nodiscard]] bool frontCamera() const { return frontCamera_; }
    [[nodiscard]] bool screenSharing() const { return screenSharing_; }
    [[nodiscard]] bool handRaised() const { return handRaised_; }
    [[nodiscard]] ViewMode viewMode() const { return viewMode_; }
    [[nodiscard]] bool earpieceTimerActive() const { return earpieceTimer_.isActive(); }
    void setViewMode(ViewMode mode);
    QCoro::Task<> toggleMute();
    QCoro::Task<> toggleVideo();
    QCoro::Task<> toggleSpeaker();
    QCoro::Task<> flipCamera();
    QCoro::Task<> toggleScreenShare();
    QCoro::Task<> toggleHand();

    // Rings each user in turn; a failure for one is shown and the next is still rung.
    QCoro::Task<> addParticipants(QList<FsUser> users);

    // --- slides
    [[nodiscard]] std::optional<FsPresentation> activePresentation() const;
    [[nodiscard]] bool iAmPresenter() const;
    [[nodiscard]] bool presentationBusy() const { return presentationBusy_; }
    // Picks, uploads and announces a deck; a second press while one is starting does nothing.
    QCoro::Task<> startPresentation();
    // Pages below 1 are ignored; not awaited, failures ignored.
    void presentationPage(int page);
    void endPresentation();

    // --- ways out
    // After the host ended the meeting for everyone the "End the meeting?" choice is not
    // asked again.
    QCoro::Task<> hangUp(bool endedForAll = false);
    [[nodiscard]] bool hangingUp() const { return hangingUp_; }

    // --- chat and reactions
    [[nodiscard]] const QList<CallChatLine>& chatMessages() const { return chatMessages_; }
    [[nodiscard]] bool chatOpen() const { return chatOpen_; }
    [[nodiscard]] int unreadChat() const { return unreadChat_; }
    void setChatOpen(bool open);
    void sendChat(const QString& text);
    [[nodiscard]] const QList<FloatingReaction>& reactions() const { return reactions_; }
    // At most kReactionsShown, the newest first.
    [[nodiscard]] QList<FloatingReaction> shownReactions() const;
    void sendReaction(const QString& emoji);
    // The name my messages carry: the room's name for me, or "You".
    [[nodiscard]] QString senderName() const;

    // --- the whiteboard
    [[nodiscard]] bool whiteboardOpen() const { return whiteboardOpen_; }
    [[nodiscard]] const QList<WhiteboardStroke>& strokes() const { return strokes_; }
    void toggleWhiteboard();
    void onStrokeDone(const WhiteboardStroke& stroke);
    void clearWhiteboard();

signals:
    // Anything the room layout shows changed.
    void changed();
    void chatChanged();
    void reactionsChanged();
    void whiteboardChanged();
    // A snack-bar text and how long it stays.
    void notice(const QString& text, base::Millis duration);
    // A waiting-room request arrived: a snack bar with "Admit" that opens the waiting room.
    void joinRequestWaiting(const QString& text);
    // Leave the screen (the documents are not touched): a call goes back to where it was
    // placed or answered, a meeting to the home screen.
    void exitToHome();
    // The hang-up is done: pop the screen, or go home when nothing is below it.
    void hungUp();

private:
    QCoro::Task<> connectRoom();
    void setUpRoomListeners();
    void onRoomEvent(const media_room::RoomEvent& event);
    void refreshRemotes();
    void followLocalTrack(const media_room::RoomEvent& event);
    void onParticipantDisconnected();
    void onRoomDisconnected(const media_room::RoomEvent& event);
    static QCoro::Task<> leaveRemoved(QPointer<StartCallScreenState> self,
                                      media_room::DisconnectReason why);
    void watchCallStatus();
    void onCall(const std::optional<FsCall>& call);
    QCoro::Task<> fetchPeer(QString uid);
    void endWithOutcome(const QString& text, const QString& afterwards);
    void followMeeting();
    QCoro::Task<> onMeetingUpdate(std::optional<FsMeeting> meeting);
    void followJoinRequests();
    void onMyParticipant(const std::optional<MeetingParticipant>& me);
    void onJoinRequests(const QList<JoinRequest>& requests);
    QCoro::Task<> publishAllowedChanged(bool allowed);
    void startEarpieceTimer();
    QCoro::Task<> setSpeaker(bool on);
    void leaveToHome();
    void say(const QString& text, base::Millis duration = kNotice);
    bool isGroupCall() const;

    // data messages
    void publishData(const CallDataMessage& message);
    void onData(const media_room::RoomEvent& event);
    void addReaction(const QString& emoji, const QString& name);
    [[nodiscard]] QString labelFor(const QString& identity, const QString& claimed) const;
    [[nodiscard]] bool senderMayPublish(const QString& identity) const;

    [[nodiscard]] bool alive() const { return !disposed_; }

    const StartCallRouteArgs args_;
    HangUpChooser chooser_;
    bool started_ = false;
    bool disposed_ = false;
    bool hangingUp_ = false;
    bool leftWritten_ = false;
    bool endMeetingOnHangUp_ = false;
    bool leavingToHome_ = false;
    QString myUid_;

    std::unique_ptr<media_room::Room> room_;
    std::optional<media_room::Participant> local_;
    QList<media_room::Participant> remotes_;
    bool connecting_ = true;
    bool reconnecting_ = false;
    std::optional<QString> connectError_;
    bool isMeeting_ = false;
    QString role_ = QStringLiteral("participant");
    QString mode_ = QStringLiteral("interactive");
    bool canPublish_ = true;

    base::Subscription callSub_;
    base::Subscription meetingSub_;
    base::Subscription myParticipantSub_;
    base::Subscription joinRequestsSub_;
    std::optional<FsCall> call_;
    bool callDocSeen_ = false;
    bool fetchingPeer_ = false;
    std::optional<QString> peerPhone_;
    std::optional<QString> peerAvatarUrl_;
    std::optional<QString> outcome_;
    base::Timer outcomeTimer_;
    std::optional<FsMeeting> meeting_;
    QString recordingStatus_ = QStringLiteral("none");
    bool connectedMarked_ = false;
    bool autoRecordStarted_ = false;
    std::optional<backend::Fields> presentation_;
    QList<JoinRequest> joinRequests_;
    QStringList activeSpeakers_;
    bool presentationBusy_ = false;
    bool myRowSeen_ = false;
    std::optional<base::DateTime> mutedAt_;
    std::optional<base::DateTime> unmuteAskedAt_;
    int lastJoinRequestCount_ = 0;

    bool muted_ = false;
    bool cameraOn_ = true;
    bool speakerOn_ = true;
    bool frontCamera_ = true;
    bool screenSharing_ = false;
    bool handRaised_ = false;
    ViewMode viewMode_ = ViewMode::Speaker;
    base::Timer earpieceTimer_;
    int earpieceTicks_ = 0;
    base::Timer speakerRecheck_;

    QList<CallChatLine> chatMessages_;
    bool chatOpen_ = false;
    int unreadChat_ = 0;
    QList<FloatingReaction> reactions_;
    int reactionSeq_ = 0;
    std::map<int, std::unique_ptr<base::Timer>> reactionTimers_;
    bool whiteboardOpen_ = false;
    QList<WhiteboardStroke> strokes_;
};
