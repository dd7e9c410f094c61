#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "base/subscription.h"
#include "base/timer.h"
#include "core/firestore/fs_call.h"
#include "features/calls/start_call_route_args.h"
#include "media_room/room_types.h"

namespace media_room {
class Room;
}
class MeetingRoomState;
struct FsUser;

// One room session without widgets: joining through the access token, what I publish, the
// room's participants and events, the call document, the in-call toggles, ringing more people,
// and the ways out (a hang-up, a put-out, the room's close, a call nobody took). What a meeting
// adds (role, documents, slides) is the MeetingRoomState's, asked here where the session
// depends on it. dispose() (or its end) leaves the room and cancels everything, and work still
// running afterwards touches nothing of it.
class CallSessionState final : public QObject {
    Q_OBJECT
public:
    enum class ViewMode { Speaker, Gallery };
    enum class HangUpChoice { Cancel, JustLeave, EndForEveryone };

    static constexpr base::Millis kNotice{4000};
    // How long "Declined" or "No answer" stays before the screen closes.
    static constexpr base::Millis kOutcomeShown{2000};

    CallSessionState(StartCallRouteArgs args, MeetingRoomState& meeting, QObject* parent = nullptr);
    ~CallSessionState() override;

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
    // Loudest first, as the room last reported them.
    [[nodiscard]] const QStringList& activeSpeakers() const { return activeSpeakers_; }

    // --- the call document
    [[nodiscard]] const std::optional<FsCall>& call() const { return call_; }
    [[nodiscard]] bool callDocSeen() const { return callDocSeen_; }
    [[nodiscard]] const std::optional<QString>& peerPhone() const { return peerPhone_; }
    [[nodiscard]] const std::optional<QString>& peerAvatarUrl() const { return peerAvatarUrl_; }
    // How a call that never got going ended ("Declined", "No answer"), shown until the screen
    // closes; none otherwise.
    [[nodiscard]] const std::optional<QString>& outcome() const { return outcome_; }
    // The group call's participant states (uid to "joined", "invited", ...); empty otherwise.
    [[nodiscard]] QMap<QString, QString> callParticipantStates() const;
    [[nodiscard]] bool isGroup() const;

    // --- the toggles
    [[nodiscard]] bool muted() const { return muted_; }
    [[nodiscard]] bool cameraOn() const { return cameraOn_; }
    [[nodiscard]] bool speakerOn() const { return speakerOn_; }
    [[nodiscard]] bool frontCamera() const { return frontCamera_; }
    [[nodiscard]] bool screenSharing() const { return screenSharing_; }
    [[nodiscard]] ViewMode viewMode() const { return viewMode_; }
    void setViewMode(ViewMode mode);
    QCoro::Task<> toggleMute();
    QCoro::Task<> toggleVideo();
    QCoro::Task<> toggleSpeaker();
    QCoro::Task<> flipCamera();
    QCoro::Task<> toggleScreenShare();

    // Rings each user in turn; a failure for one is shown and the next is still rung.
    QCoro::Task<> addParticipants(QList<FsUser> users);

    // --- ways out
    // After the host ended the meeting for everyone the "End the meeting?" choice is not
    // asked again.
    QCoro::Task<> hangUp(bool endedForAll = false);
    [[nodiscard]] bool hangingUp() const { return hangingUp_; }
    // Leaves the screen for home (the documents are not touched).
    void leaveToHome();

signals:
    // Anything the room layout shows changed.
    void changed();
    // A data message another participant sent.
    void dataReceived(const media_room::RoomEvent& event);
    // A snack-bar text and how long it stays.
    void notice(const QString& text, base::Millis duration);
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
    // Off at once, whatever it was (the host muted me).
    QCoro::Task<> switchMicrophoneOff();
    void onParticipantDisconnected();
    void onRoomDisconnected(const media_room::RoomEvent& event);
    static QCoro::Task<> leaveRemoved(QPointer<CallSessionState> self,
                                      media_room::DisconnectReason why);
    void watchCallStatus();
    void onCall(const std::optional<FsCall>& call);
    QCoro::Task<> fetchPeer(QString uid);
    void endWithOutcome(const QString& text, const QString& afterwards);
    QCoro::Task<> applyPublishAllowed(bool allowed);
    void say(const QString& text, base::Millis duration = kNotice);
    [[nodiscard]] bool alive() const { return !disposed_; }

    const StartCallRouteArgs args_;
    MeetingRoomState& meeting_;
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
    QStringList activeSpeakers_;

    base::Subscription callSub_;
    std::optional<FsCall> call_;
    bool callDocSeen_ = false;
    bool fetchingPeer_ = false;
    std::optional<QString> peerPhone_;
    std::optional<QString> peerAvatarUrl_;
    std::optional<QString> outcome_;
    base::Timer outcomeTimer_;
    bool connectedMarked_ = false;

    bool muted_ = false;
    bool cameraOn_ = true;
    bool speakerOn_ = true;
    bool frontCamera_ = true;
    bool screenSharing_ = false;
    ViewMode viewMode_ = ViewMode::Speaker;
};
