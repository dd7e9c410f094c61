/*
 * Runs one call or meeting from joining to leaving. start() launches the join and the watch on the
 * call document side by side; room events, document updates, meeting signals and user toggles then
 * change the same fields, which changed() announces. The screen is left through hangUp(),
 * leaveToHome() or a plain dispose(), and hangingUp_, leavingToHome_, outcome_ and leftWritten_
 * keep these ways from getting in each other's way. Coroutines can outlive the object, so after an
 * await they check a QPointer and the disposed state before they use members again.
 */
#include "features/room/call_session_state.h"

#include "base/async.h"
#include "base/errors.h"
#include "base/log.h"
#include "core/calls/call_room_service.h"
#include "core/calls/callkit_service.h"
#include "core/errors/failure_text.h"
#include "core/firestore/calls_repo.h"
#include "core/firestore/fs_user.h"
#include "core/firestore/meetings_repo.h"
#include "core/firestore/users_repo.h"
#include "core/meetings/meeting_control_service.h"
#include "core/preferences/app_prefs.h"
#include "features/room/best_effort.h"
#include "features/room/call_room_factory.h"
#include "features/room/meeting_room_state.h"
#include "features/room/room_layout_plan.h"
#include "media_room/room.h"
#include "platform/keep_awake.h"

namespace {

using media_room::RoomEvent;
using media_room::TrackSource;

// Runs after the screen may be gone, so it takes what it needs by value.
QCoro::Task<> writeLeaving(CallsRepo& calls, MeetingsRepo& meetings, CallkitService& callkit,
                           MeetingControlService& control, QString callId, bool isMeeting,
                           bool endMeeting) {
    co_await bestEffort(callkit.endByCallId(callId));
    if (!isMeeting) co_await bestEffort(calls.end(callId));
    if (isMeeting) co_await bestEffort(control.leave(callId));
    if (endMeeting) co_await bestEffort(meetings.end(callId));
}

// The same admission for longer, also on a server started anew; nothing once the backend no
// longer lets me stay.
QCoro::Task<std::optional<media_room::RoomAccess>> renewAccess(QString callId, QString feed) {
    const std::optional<CallRoomAccess> access =
        co_await CallRoomService::instance().renewCallToken(callId, feed);
    if (!access) co_return std::nullopt;
    co_return media_room::RoomAccess{access->url, access->token};
}

// The room leaves after its owner has gone; it is deleted once the leave has answered.
QCoro::Task<> releaseRoom(std::unique_ptr<media_room::Room> room) {
    // The coroutine owns the room from here on, so the room outlives the session that dispose() is
    // tearing down.
    co_await bestEffort(room->disconnectFromRoom());
    // Deletion is left to the event loop, because this coroutine may have been resumed from within
    // the room's own code.
    room.release()->deleteLater();
}

}  // namespace

CallSessionState::CallSessionState(StartCallRouteArgs args, MeetingRoomState& meeting,
                                   QObject* parent)
    : QObject(parent), args_(std::move(args)), meeting_(meeting) {
    // Serves as my identity until the room supplies one; empty when no user is signed in.
    myUid_ = UsersRepo::instance().currentUid().value_or(QString());
    // These signals are connected before start(), so they may come while there is no room yet;
    // applyPublishAllowed() and switchMicrophoneOff() return early in that case.
    connect(&meeting_, &MeetingRoomState::ended, this, &CallSessionState::leaveToHome);
    connect(&meeting_, &MeetingRoomState::publishAllowedChanged, this, [this](bool allowed) {
        base::runDetached(applyPublishAllowed(allowed), QStringLiteral("[meeting] role "));
    });
    connect(&meeting_, &MeetingRoomState::mutedByHost, this, [this] {
        base::runDetached(switchMicrophoneOff(), QStringLiteral("[meeting] muted by host "));
    });
}

CallSessionState::~CallSessionState() {
    dispose();
}

void CallSessionState::start() {
    if (started_ || disposed_) return;
    started_ = true;
    // Shown as wanted while the join is under way; connectRoom() replaces it with what the role
    // and the device allowed.
    cameraOn_ = args_.isVideo;
    base::runDetached(platform::KeepAwake::instance().enable(),
                      QStringLiteral("[call] keep awake "));
    base::runDetached(connectRoom(), QStringLiteral("[call] join "));
    // Not chained to the join, so that a call declined or ended while the room is still connecting
    // is noticed as well.
    watchCallStatus();
}

void CallSessionState::dispose() {
    if (disposed_) return;
    // Set before anything is torn down, so that a handler or coroutine running from here on finds
    // the session no longer alive.
    disposed_ = true;
    outcomeTimer_.stop();
    callSub_.cancel();
    if (room_) {
        // The room lives on inside releaseRoom() until its leave has answered; its events must not
        // reach this object in that time.
        QObject::disconnect(room_.get(), nullptr, this, nullptr);
        base::runDetached(releaseRoom(std::move(room_)), QStringLiteral("[call] leave room "));
    }
    // Without start() there is no call to leave and no keep-awake to take back.
    if (!started_) return;
    // Going back, collapsing or closing the window leaves the call as a hang-up does.
    if (!leftWritten_) {
        // hangUp() and onParticipantDisconnected() set this flag when they do the writing
        // themselves, so it is not done again here. If the host chose to end for everyone and the
        // window closes while hangUp() is still disconnecting, the last argument is true and the
        // meeting is ended all the same.
        leftWritten_ = true;
        base::runDetached(
            writeLeaving(CallsRepo::instance(), MeetingsRepo::instance(),
                         CallkitService::instance(), MeetingControlService::instance(),
                         args_.callId, meeting_.isMeeting(), hangingUp_ && endMeetingOnHangUp_),
            QStringLiteral("[call] leave "));
    }
    base::runDetached(platform::KeepAwake::instance().disable(),
                      QStringLiteral("[call] keep awake "));
}

QString CallSessionState::myIdentity() const {
    return local_ ? local_->identity : myUid_;
}

void CallSessionState::say(const QString& text, base::Millis duration) {
    if (alive()) emit notice(text, duration);
}

bool CallSessionState::isGroup() const {
    return call_ && call_->isGroup();
}

QMap<QString, QString> CallSessionState::callParticipantStates() const {
    return call_ ? call_->participants : QMap<QString, QString>();
}

// --- joining

QCoro::Task<> CallSessionState::connectRoom() {
    QPointer<CallSessionState> self(this);
    // Covers both ways of going: the object was deleted, or it was disposed and still exists.
    const auto gone = [&self] { return !self || self->disposed_; };
    try {
        const CallRoomAccess access =
            co_await CallRoomService::instance().getCallToken(args_.callId);
        if (gone()) co_return;
        meeting_.admit(access.isMeeting, access.role, access.mode);

        // The renewal callback set next captures the call id by value and not this, since the room
        // may outlast the session.
        room_ = CallRoomFactory::instance().create();
        // The backend keeps renewing the token while I may stay, and stops when I may not.
        room_->setTokenRenewal(
            [callId = args_.callId](QString feed) { return renewAccess(callId, std::move(feed)); });
        // Connected before the join so that events arriving during it are handled.
        setUpRoomListeners();
        // dispose() moves room_ away during an await, so this pointer may be used again only after
        // gone() has said no.
        media_room::Room* room = room_.get();
        co_await room->connectToRoom(access.url, access.token);
        // A screen closed meanwhile has released the room; its leave failed the connect.
        if (gone()) co_return;

        std::optional<QString> speakerError;
        try {
            co_await room->setSpeakerphoneOn(args_.isVideo);
        } catch (const std::exception& e) {
            // Kept as text so that gone() is checked before the error is dealt with. A failed
            // speaker route is logged and the join goes on.
            speakerError = base::errorText(e);
        }
        if (gone()) co_return;
        if (speakerError) {
            base::log(QStringLiteral("[call] could not set initial speakerphone: ") +
                      *speakerError);
        } else {
            speakerOn_ = args_.isVideo;
        }
        // From here on refreshRemotes() keeps this up to date. While it is unset, hangUp() skips
        // the device switches and CallExtrasState sends nothing.
        local_ = room->localParticipant();

        if (meeting_.canPublish()) {
            bool micOn = true;
            try {
                co_await room->setMicrophoneEnabled(args_.initialMicOn,
                                                    media_room::AudioCaptureOptions{});
            } catch (const std::exception&) {
                // Device failures are caught here, one by one, so that they do not reach the outer
                // catch, which would turn them into a failed join.
                micOn = false;
            }
            if (gone()) co_return;
            if (micOn) {
                // Joining with the microphone off also makes the request above and ends up muted,
                // but without the notice about permissions.
                muted_ = !args_.initialMicOn;
            } else {
                muted_ = true;
                say(QStringLiteral(
                    "Microphone unavailable — joined muted. Check app permissions."));
            }
            if (!args_.isVideo || !args_.initialCamOn) {
                // Takes back the value start() set, for example for a video call joined with the
                // camera switched off.
                cameraOn_ = false;
            } else {
                media_room::CameraCaptureOptions options;
                if (AppPrefs::instance().lessDataOnCalls()) {
                    options = media_room::CameraCaptureOptions{640, 360, 20, 450'000,
                                                               media_room::CameraFacing::User};
                }
                bool camOn = true;
                try {
                    co_await room->setCameraEnabled(true, options);
                } catch (const std::exception&) {
                    camOn = false;
                }
                if (gone()) co_return;
                cameraOn_ = camOn;
                if (!camOn)
                    say(QStringLiteral("Camera unavailable on this device — joined audio-only."));
            }
        } else {
            // View-only: nothing is published, not even for a moment.
            co_await bestEffort(room->setMicrophoneEnabled(false));
            if (gone()) co_return;
            muted_ = true;
            cameraOn_ = false;
        }

        if (!room->playbackUnavailable().isEmpty())
            say(QStringLiteral("No sound output on this device — the others can't be heard."));
        refreshRemotes();
        // Events during the join do not touch this flag, so the connecting state lasts until the
        // microphone and camera have been tried.
        connecting_ = false;
        meeting_.follow();
        emit changed();
    } catch (const std::exception& e) {
        // Closing the screen makes a pending connect fail; that error belongs to no one any more
        // and is not shown.
        if (gone()) co_return;
        connecting_ = false;
        // The screen stays open with these words; leaving it is a separate step through hangUp()
        // or dispose().
        connectError_ = failureWords(FailedAction::JoinCall, e);
        emit changed();
    }
}

// --- room events

void CallSessionState::setUpRoomListeners() {
    connect(room_.get(), &media_room::Room::event, this, &CallSessionState::onRoomEvent);
    connect(room_.get(), &media_room::Room::changed, this, [this] {
        if (!alive()) return;
        refreshRemotes();
        emit changed();
    });
}

void CallSessionState::refreshRemotes() {
    if (!room_) return;
    remotes_ = room_->remoteParticipants();
    if (local_) {
        // If the room has no local participant at the moment, the last known one is kept, so
        // myIdentity() does not fall back to the uid.
        if (std::optional<media_room::Participant> now = room_->localParticipant())
            local_ = std::move(now);
    }
}

void CallSessionState::onRoomEvent(const RoomEvent& event) {
    if (!alive()) return;
    // Data and disconnects return from their own cases. The other types go on to the shared
    // refresh, so remotes_ is current before changed() is emitted and before
    // onParticipantDisconnected() looks through it.
    switch (event.type) {
        case RoomEvent::Type::DataReceived:
            emit dataReceived(event);
            return;
        case RoomEvent::Type::Disconnected:
            onRoomDisconnected(event);
            return;
        case RoomEvent::Type::Reconnecting:
            reconnecting_ = true;
            break;
        case RoomEvent::Type::Reconnected:
            reconnecting_ = false;
            break;
        case RoomEvent::Type::ActiveSpeakersChanged:
            activeSpeakers_ = event.speakers;
            break;
        case RoomEvent::Type::LocalTrackPublished:
        case RoomEvent::Type::LocalTrackUnpublished:
        case RoomEvent::Type::TrackMuted:
        case RoomEvent::Type::TrackUnmuted:
            followLocalTrack(event);
            break;
        default:
            break;
    }
    refreshRemotes();
    emit changed();
    // Another member's media reaches me: the call's length counts from now.
    if (event.type == RoomEvent::Type::TrackSubscribed && !meeting_.isMeeting() &&
        !connectedMarked_) {
        // Set before the write starts, so that a second track, such as the camera after the
        // microphone, does not mark the call again.
        connectedMarked_ = true;
        base::runDetached(bestEffort(CallsRepo::instance().markConnected(args_.callId)),
                          QStringLiteral("[call] connected "));
    }
    if (event.type == RoomEvent::Type::ParticipantDisconnected) onParticipantDisconnected();
}

// A host's mute reaches me as my own track held back by the server: the bar follows it, and
// the held source is switched off, so that the server letting it through again (the host's ask
// to unmute) never makes me heard or seen unless I turn it on myself.
void CallSessionState::followLocalTrack(const RoomEvent& event) {
    // Events about other people's tracks arrive here too and must not move my own buttons.
    if (!local_ || event.participant != local_->identity) return;
    const bool on = event.type == RoomEvent::Type::LocalTrackPublished ||
                    event.type == RoomEvent::Type::TrackUnmuted;
    const TrackSource source = event.track.source;
    // Read before the next line overwrites muted_. It tells a mute that cuts me off from one that
    // finds me already silent, and only the first is worth a notice.
    const bool wasHeard = !muted_;
    if (source == TrackSource::Microphone) muted_ = !on;
    if (source == TrackSource::Camera) cameraOn_ = on;
    // The other three event types only update the flags; switching the source off is the answer to
    // a mute alone.
    if (event.type != RoomEvent::Type::TrackMuted || !room_) return;
    if (source == TrackSource::Microphone) {
        // Turned on while the host's mute holds: told why it went off again.
        if (wasHeard && meeting_.heldByHost())
            say(QStringLiteral("The host muted your microphone."));
        base::runDetached(bestEffort(room_->setMicrophoneEnabled(false)),
                          QStringLiteral("[call] held microphone "));
    }
    if (source == TrackSource::Camera) {
        base::runDetached(bestEffort(room_->setCameraEnabled(false)),
                          QStringLiteral("[call] held camera "));
    }
}

void CallSessionState::onParticipantDisconnected() {
    // Groups and meetings go on when one member leaves, and a hang-up of my own is already on its
    // way out.
    if (meeting_.isMeeting() || isGroup() || hangingUp_) return;
    // Only the other party going ends the call: a session that leaves while someone else is
    // still here (my own second device, a listener) takes nothing with it.
    const QString me = local_ ? local_->identity : QString();
    for (const media_room::Participant& p : remotes_) {
        if (p.identity != me) return;
    }
    base::log(QStringLiteral("[call] peer left the room — exiting (call end pending)"));
    // Set before leaving, because the end is written right here and dispose() would otherwise
    // write it once more.
    leftWritten_ = true;
    base::runDetached(bestEffort(CallsRepo::instance().end(args_.callId)),
                      QStringLiteral("[call] end "));
    leaveToHome();
}

void CallSessionState::onRoomDisconnected(const RoomEvent& event) {
    using media_room::DisconnectReason;
    // My own leave (hang-up, closing) is not the room going away.
    if (hangingUp_ || event.reason == DisconnectReason::ClientInitiated) return;
    // A call nobody took closes its room: the words shown stay until they have been read.
    if (outcome_) return;
    if (reconnecting_ && event.reason == DisconnectReason::ServerGone) {
        // Restoring the connection failed: said as a failed join is, and "Close" hangs up.
        base::log(QStringLiteral("[call] room connection lost — giving up"));
        reconnecting_ = false;
        connectError_ = QStringLiteral("The connection to the call was lost.");
        emit changed();
        return;
    }
    base::log(QStringLiteral("[call] room disconnected — exiting"));
    if (event.reason == DisconnectReason::RoomClosed ||
        (event.reason == DisconnectReason::Removed && meeting_.isMeeting())) {
        base::runDetached(leaveRemoved(QPointer<CallSessionState>(this), event.reason),
                          QStringLiteral("[call] put out "));
        return;
    }
    leaveToHome();
}

// The server put me out or closed the room; why is read from the call or the meeting, which
// changed before the room did: the meeting ended or the host removed me, or the call was
// declined, rang out or ended.
QCoro::Task<> CallSessionState::leaveRemoved(QPointer<CallSessionState> self,
                                             media_room::DisconnectReason why) {
    // Copied before the first await, after which self may be null.
    const QString id = self->args_.callId;
    if (!self->meeting_.isMeeting()) {
        std::optional<FsCall> call;
        try {
            // Takes one value from the watch, not a lasting subscription. If the read fails, call
            // stays empty and the session leaves without words.
            call = co_await base::firstValue(CallsRepo::instance().watchCall(id));
        } catch (const std::exception&) {
        }
        // Another exit may have begun during the read: the document watch can have seen the same
        // rejection and set outcome_ already. Whichever came first is left to finish.
        if (!self || !self->alive() || self->leavingToHome_ || self->hangingUp_ || self->outcome_)
            co_return;
        if (call && call->status == CallStatus::Rejected)
            self->endWithOutcome(QStringLiteral("Declined"), QStringLiteral("Call declined"));
        else if (call && call->status == CallStatus::Missed)
            self->endWithOutcome(QStringLiteral("No answer"), QStringLiteral("No answer"));
        else
            self->leaveToHome();
        co_return;
    }
    std::optional<FsMeeting> meeting;
    try {
        meeting = co_await MeetingsRepo::instance().get(id);
    } catch (const std::exception&) {
    }
    if (!self || !self->alive() || self->leavingToHome_) co_return;
    // A meeting that is missing or could not be read counts as ended.
    const bool ended = !meeting || meeting->status == FsMeetingStatus::Ended;
    if (ended)
        self->say(QStringLiteral("Meeting ended by host."));
    else if (why == media_room::DisconnectReason::Removed)
        self->say(QStringLiteral("You were removed from the meeting."));
    self->leaveToHome();
}

void CallSessionState::leaveToHome() {
    if (!alive() || leavingToHome_) return;
    // Several sources can ask to leave for the same reason, such as the room and the call
    // document; the flag lets exitToHome go out once.
    leavingToHome_ = true;
    // The leave of dispose() stops the captures.
    base::runDetached(bestEffort(CallkitService::instance().endByCallId(args_.callId)),
                      QStringLiteral("[call] call screen "));
    emit exitToHome();
}

// --- the call document

void CallSessionState::watchCallStatus() {
    // The callback holds a bare this, which works because dispose() cancels the subscription. The
    // empty error handler means that a failing watch does not end the call.
    callSub_ = CallsRepo::instance()
                   .watchCall(args_.callId)
                   .listen([this](const std::optional<FsCall>& call) { onCall(call); },
                           [](std::exception_ptr) {});
}

void CallSessionState::onCall(const std::optional<FsCall>& call) {
    if (!alive()) return;
    if (!call) {
        // Only a document that was there before can have been deleted; an empty first value is no
        // reason to leave.
        if (!meeting_.isMeeting() && callDocSeen_) leaveToHome();
        return;
    }
    callDocSeen_ = true;
    call_ = *call;
    emit changed();
    // Document updates can come in quick succession, and fetchingPeer_ keeps them from starting a
    // second fetch. A failed fetch leaves peerPhone_ unset, so the next update tries again.
    if (!peerPhone_ && !fetchingPeer_) {
        const QString peer = call->callerId == myUid_ ? call->calleeId : call->callerId;
        if (!peer.isEmpty()) {
            fetchingPeer_ = true;
            base::runDetached(fetchPeer(peer), QStringLiteral("[call] peer "));
        }
    }
    // My own hang-up ends the call too; it leaves the screen by itself.
    if (!call->isOver() || hangingUp_ || outcome_ || leavingToHome_) return;
    base::log(QStringLiteral("[call] terminal status=") + callStatusName(call->status) +
              QStringLiteral(" — leaving the call"));
    // A meeting is not left on account of this document; it goes by the meeting's ended signal and
    // the room's disconnect.
    if (meeting_.isMeeting()) return;
    if (call->status == CallStatus::Rejected) {
        endWithOutcome(QStringLiteral("Declined"), QStringLiteral("Call declined"));
    } else if (call->status == CallStatus::Missed) {
        endWithOutcome(QStringLiteral("No answer"), QStringLiteral("No answer"));
    } else {
        leaveToHome();
    }
}

// The caller reads why nobody came before the screen closes (nothing is sent meanwhile), and
// again on the page the call was placed from.
void CallSessionState::endWithOutcome(const QString& text, const QString& afterwards) {
    // Set first, since onCall(), onRoomDisconnected() and leaveRemoved() all take it as the sign
    // that an ending is already being shown.
    outcome_ = text;
    if (room_) {
        base::runDetached(bestEffort(room_->setMicrophoneEnabled(false)),
                          QStringLiteral("[call] outcome mic "));
        base::runDetached(bestEffort(room_->setCameraEnabled(false)),
                          QStringLiteral("[call] outcome camera "));
    }
    // The switches above run detached; the buttons show the result without waiting for them.
    muted_ = true;
    cameraOn_ = false;
    emit changed();
    // dispose() stops this timer, so the bare this stays valid. If the user hangs up while the
    // words are shown, hangUp() takes over and the timer does nothing.
    outcomeTimer_.start(kOutcomeShown, [this, afterwards] {
        if (!alive() || hangingUp_) return;
        say(afterwards);
        leaveToHome();
    });
}

QCoro::Task<> CallSessionState::fetchPeer(QString uid) {
    QPointer<CallSessionState> self(this);
    std::optional<FsUser> user;
    try {
        user = co_await UsersRepo::instance().fetchById(uid);
    } catch (const std::exception&) {
    }
    // self has to be tested first, because alive() reads a member and must not run on a deleted
    // object. The same order holds after the awaits further down.
    if (!self || !alive()) co_return;
    // Cleared before the result is looked at, so that a fetch without a user can be repeated.
    fetchingPeer_ = false;
    if (!user) co_return;
    peerPhone_ = user->phoneE164;
    peerAvatarUrl_ = user->avatarUrl;
    emit changed();
}

// --- what my role lets me publish

QCoro::Task<> CallSessionState::applyPublishAllowed(bool allowed) {
    QPointer<CallSessionState> self(this);
    media_room::Room* room = room_.get();
    if (!room || !alive()) co_return;
    if (allowed) {
        bool ok = true;
        try {
            co_await room->setMicrophoneEnabled(true);
        } catch (const std::exception&) {
            ok = false;
        }
        if (!self || !alive()) co_return;
        // A microphone that could not be switched on leaves muted_ as it was, although the role
        // has changed.
        if (ok) muted_ = false;
        say(QStringLiteral("You're now a presenter — you can speak."));
    } else {
        co_await bestEffort(room->setMicrophoneEnabled(false));
        // Checked between the two switches as well, because dispose() may have handed the room to
        // releaseRoom() and the plain pointer would then no longer be mine to use.
        if (!self || !alive()) co_return;
        co_await bestEffort(room->setCameraEnabled(false));
        if (!self || !alive()) co_return;
        muted_ = true;
        cameraOn_ = false;
        say(QStringLiteral("You've been moved to view-only."));
    }
    emit changed();
}

// --- the toggles

void CallSessionState::setViewMode(ViewMode mode) {
    if (viewMode_ == mode) return;
    viewMode_ = mode;
    emit changed();
}

QCoro::Task<> CallSessionState::toggleMute() {
    QPointer<CallSessionState> self(this);
    if (!room_) co_return;
    const bool next = !muted_;
    // next is the muted state to reach, so the room gets its opposite. An exception here goes to
    // the caller and leaves muted_ unchanged.
    co_await room_->setMicrophoneEnabled(!next);
    if (!self || !alive()) co_return;
    // A hold that came meanwhile has switched it off again.
    const std::optional<media_room::Participant> me =
        room_ ? room_->localParticipant() : std::optional<media_room::Participant>();
    muted_ = next || !me || room_layout::isMuted(*me);
    emit changed();
}

QCoro::Task<> CallSessionState::switchMicrophoneOff() {
    if (!room_ || muted_) co_return;
    // Changed before the switch, so that a mute event for the same act finds me already silent in
    // followLocalTrack() and gives no second notice.
    muted_ = true;
    emit changed();
    co_await bestEffort(room_->setMicrophoneEnabled(false));
}

QCoro::Task<> CallSessionState::toggleVideo() {
    QPointer<CallSessionState> self(this);
    if (!room_) co_return;
    const bool next = !cameraOn_;
    media_room::Room* room = room_.get();
    bool ok = true;
    try {
        co_await room->setCameraEnabled(next);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!self || !alive()) co_return;
    if (!ok) {
        say(QStringLiteral("Camera unavailable on this device"));
        co_return;
    }
    // Announced before the speaker is routed, so the camera button does not wait for it, and a
    // failing route does not undo the camera change.
    cameraOn_ = next;
    emit changed();
    std::optional<QString> error;
    try {
        // The sound follows the picture: on the speakerphone with the camera on, off it with the
        // camera off.
        co_await room->setSpeakerphoneOn(next);
    } catch (const std::exception& e) {
        error = base::errorText(e);
    }
    if (!self || !alive()) co_return;
    if (error) {
        base::log(QStringLiteral("[call] speakerphone route after video toggle failed: ") + *error);
        co_return;
    }
    speakerOn_ = next;
    emit changed();
}

QCoro::Task<> CallSessionState::toggleSpeaker() {
    QPointer<CallSessionState> self(this);
    const bool next = !speakerOn_;
    if (room_) {
        std::optional<QString> error;
        try {
            co_await room_->setSpeakerphoneOn(next);
        } catch (const std::exception& e) {
            error = base::errorText(e);
        }
        if (error) base::log(QStringLiteral("[call] toggleSpeaker failed: ") + *error);
    }
    if (!self || !alive()) co_return;
    speakerOn_ = next;
    emit changed();
}

QCoro::Task<> CallSessionState::flipCamera() {
    QPointer<CallSessionState> self(this);
    if (!cameraOn_ || !room_) co_return;
    frontCamera_ = !frontCamera_;
    emit changed();
    media_room::CameraCaptureOptions options;
    options.facing =
        frontCamera_ ? media_room::CameraFacing::User : media_room::CameraFacing::Environment;
    media_room::Room* room = room_.get();
    bool ok = true;
    try {
        // The facing is an option given when the camera is started, so the camera is stopped and
        // started again with it.
        co_await room->setCameraEnabled(false);
        if (!self || !alive()) co_return;
        co_await room->setCameraEnabled(true, options);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!self || !alive()) co_return;
    if (!ok) say(QStringLiteral("Camera flip unavailable on this device"));
}

QCoro::Task<> CallSessionState::toggleScreenShare() {
    QPointer<CallSessionState> self(this);
    if (!room_) co_return;
    const bool next = !screenSharing_;
    std::optional<QString> error;
    try {
        co_await room_->setScreenShareEnabled(next);
    } catch (const std::exception& e) {
        error = base::errorText(e);
    }
    if (!self || !alive()) co_return;
    if (error) {
        say(QStringLiteral("Screen share unavailable on this device: ") + *error);
        co_return;
    }
    screenSharing_ = next;
    // Starting a share moves me to the speaker view; stopping it leaves the view mode as it is.
    if (next) viewMode_ = ViewMode::Speaker;
    emit changed();
}

// --- adding people

QCoro::Task<> CallSessionState::addParticipants(QList<FsUser> users) {
    QPointer<CallSessionState> self(this);
    CallRoomService& rooms = CallRoomService::instance();
    const QString callId = args_.callId;
    // People are added one after another, each with their own error, so one failure neither stops
    // the rest nor hides whom it concerned.
    for (const FsUser& user : users) {
        const QString name =
            user.displayName.isEmpty() ? QStringLiteral("@") + user.username : user.displayName;
        std::optional<QString> error;
        try {
            co_await rooms.addCallParticipant(callId, user.uid);
        } catch (const std::exception& e) {
            error = failureText(FailedAction::AddToCall, e);
        }
        // Goes on instead of returning: the remaining people are still added after the screen has
        // closed, only without notices. That is why the loop uses the local callId and rooms and
        // no member.
        if (!self || !alive()) continue;
        // The plus signs bind before the conditional, so the notice is either the error alone or,
        // for example, "Ringing Ben…".
        say(error ? *error : QStringLiteral("Ringing ") + name + QStringLiteral("…"));
    }
}

// --- hanging up

QCoro::Task<> CallSessionState::hangUp(bool endedForAll) {
    QPointer<CallSessionState> self(this);
    const auto gone = [&self] { return !self || self->disposed_; };
    if (hangingUp_ || disposed_) co_return;
    // Set before the question is asked, so that a second press is ignored while it is open; Cancel
    // sets it back.
    hangingUp_ = true;
    // The host's End never closes the meeting for everyone unasked: leaving and ending are
    // two answers of one question. Decided before the room is left, so that a screen closed
    // meanwhile leaves as chosen.
    bool endMeeting = false;
    if (meeting_.isMeeting() && meeting_.isHost() && !endedForAll) {
        // Without a chooser the host simply leaves and the meeting goes on.
        const HangUpChoice choice =
            chooser_ ? co_await chooser_(meeting_.recording()) : HangUpChoice::JustLeave;
        if (gone()) co_return;
        if (choice == HangUpChoice::Cancel) {
            hangingUp_ = false;
            co_return;
        }
        if (choice == HangUpChoice::EndForEveryone) {
            endMeeting = true;
            std::optional<QString> error;
            try {
                co_await MeetingControlService::instance().endForAll(args_.callId);
            } catch (const std::exception& e) {
                error = failureText(FailedAction::EndForAll, e);
            }
            if (gone()) co_return;
            // A failed request is reported, but the hang-up continues and endMeeting stays true,
            // so writeLeaving() still ends the meeting through its repository.
            if (error) say(*error);
        }
    }
    endMeetingOnHangUp_ = endMeeting;
    emit changed();
    // Until local_ is set the join has not switched on a microphone or camera, so an early hang-up
    // goes straight to the disconnect.
    if (room_ && local_) {
        co_await bestEffort(room_->setMicrophoneEnabled(false));
        if (gone()) co_return;
        co_await bestEffort(room_->setCameraEnabled(false));
        if (gone()) co_return;
    }
    if (room_) {
        co_await bestEffort(room_->disconnectFromRoom());
        if (gone()) co_return;
        co_await bestEffort(room_->setSpeakerphoneOn(false));
        if (gone()) co_return;
    }
    // Set before the await, so that a screen closed during the writing does not make dispose()
    // start it a second time.
    leftWritten_ = true;
    co_await writeLeaving(CallsRepo::instance(), MeetingsRepo::instance(),
                          CallkitService::instance(), MeetingControlService::instance(),
                          args_.callId, meeting_.isMeeting(), endMeetingOnHangUp_);
    if (gone()) co_return;
    // hangingUp_ stays set, so onCall() goes on treating the ended call as my own doing.
    emit hungUp();
}
