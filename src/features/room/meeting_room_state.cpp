/*
 * Keeps one user's standing in a meeting current and turns document changes into notices and
 * events. admit() sets the role and mode that decide publishing and must come before follow(),
 * which does nothing for a plain call. From then on onMeetingUpdate() is the centre: it recomputes
 * role and rights, and starts or stops the join-request subscription to match. dispose() is final,
 * as callbacks, notices and resumed coroutines check alive() before they act. State changes leave
 * through changed(), one-time events through their own signals.
 */
#include "features/room/meeting_room_state.h"

#include <QPointer>

#include "backend/publish_rights.h"
#include "base/async.h"
#include "base/log.h"
#include "core/errors/failure_text.h"
#include "core/firestore/meetings_repo.h"
#include "core/meetings/meeting_control_service.h"
#include "features/room/best_effort.h"
#include "features/room/call_session_state.h"
#include "features/room/presentation_start.h"

namespace {

const QString kHostRole = QStringLiteral("host");
const QString kCohostRole = QStringLiteral("cohost");

}  // namespace

MeetingRoomState::MeetingRoomState(QString meetingId, const CallSessionState& session,
                                   QObject* parent)
    : QObject(parent), meetingId_(std::move(meetingId)), session_(session) {}

void MeetingRoomState::admit(bool isMeeting, const QString& role, const QString& mode) {
    isMeeting_ = isMeeting;
    role_ = role;
    mode_ = mode;
    // Comes last because roleCanPublish() reads mode_, which must already be the admitted one. No
    // signal is emitted here.
    canPublish_ = isMeeting_ ? roleCanPublish(role_) : true;
}

void MeetingRoomState::dispose() {
    // Set before the subscriptions are cancelled, so that a callback or a coroutine resuming later
    // finds alive() false and does nothing.
    disposed_ = true;
    meetingSub_.cancel();
    myParticipantSub_.cancel();
    joinRequestsSub_.cancel();
}

// The backend's own answer, so that nothing is offered that its rules then refuse.
bool MeetingRoomState::roleCanPublish(const QString& role) const {
    return backend::roleMayPublish(mode_, role);
}

bool MeetingRoomState::isHostOrCohost() const {
    return role_ == kHostRole || role_ == kCohostRole;
}

bool MeetingRoomState::isHost() const {
    return role_ == kHostRole;
}

// Until the meeting document is loaded nobody's role can be looked up, so each identity is judged
// as a plain "participant" under the current mode.
bool MeetingRoomState::mayPublish(const QString& identity) const {
    if (!isMeeting_) return true;
    if (meeting_) return roleCanPublish(meeting_->roleFor(identity));
    return roleCanPublish(QStringLiteral("participant"));
}

bool MeetingRoomState::recording() const {
    return recordingStatus_ == QLatin1String("recording") ||
           recordingStatus_ == QLatin1String("processing");
}

void MeetingRoomState::say(const QString& text, base::Millis duration) {
    if (alive()) emit notice(text, duration);
}

// --- the meeting's documents

void MeetingRoomState::follow() {
    if (!isMeeting_ || !alive()) return;
    MeetingsRepo& meetings = MeetingsRepo::instance();
    // The error handlers are empty on purpose of the flow: a failing subscription raises no notice
    // and the last known state stays in place.
    meetingSub_ =
        meetings.watchMeeting(meetingId_)
            .listen([this](const std::optional<FsMeeting>& meeting) { onMeetingUpdate(meeting); },
                    [](std::exception_ptr) {});
    myParticipantSub_ =
        meetings.watchMyParticipant(meetingId_, session_.myIdentity())
            .listen([this](const std::optional<MeetingParticipant>& me) { onMyParticipant(me); },
                    [](std::exception_ptr) {});
    // Uses the role from admit(), so an admitted host or co-host need not wait for the first
    // meeting update to see requests.
    followJoinRequests();
}

// My meeting row carries my raised hand and the host's mutes and requests to unmute. What was
// on the row before I joined is not acted on.
void MeetingRoomState::onMyParticipant(const std::optional<MeetingParticipant>& me) {
    if (!alive()) return;
    // The first delivery only sets the baseline, even when it holds no row. If it carries a mute
    // from 10:00, nothing is told; a later 10:05 counts as new, and 10:05 delivered again does
    // not.
    const bool firstSeen = !myRowSeen_;
    myRowSeen_ = true;
    const std::optional<base::DateTime> mutedAt = me ? me->mutedAt : std::nullopt;
    const std::optional<base::DateTime> askedAt = me ? me->unmuteAskedAt : std::nullopt;
    const bool newMute = !firstSeen && mutedAt && mutedAt != mutedAt_;
    const bool newAsk = !firstSeen && askedAt && askedAt != unmuteAskedAt_;
    // Stored before any signal, so a slot that asks heldByHost() gets the answer for this row.
    mutedAt_ = mutedAt;
    unmuteAskedAt_ = askedAt;
    const bool raised = me && me->handRaised;
    // The hand is taken over even from the first delivery. After toggleHand() the confirming row
    // matches the value already shown, so no second changed() is sent.
    if (raised != handRaised_) {
        handRaised_ = raised;
        emit changed();
    }
    // Told also when the server's hold came first and already switched my microphone off.
    if (newMute && session_.room()) {
        if (!session_.muted()) emit mutedByHost();
        say(QStringLiteral("The host muted your microphone."), CallSessionState::kNotice);
    }
    // Only a notice: the microphone stays off until the member turns it on.
    if (newAsk && session_.muted())
        say(QStringLiteral("The host asks you to unmute."), base::Millis(6000));
}

// Host and co-host see the waiting room; the role can change during the meeting.
void MeetingRoomState::followJoinRequests() {
    // Compares what is wanted with what is running: both true or both false means nothing to do.
    // Each meeting update calls this, and without the test each would subscribe anew.
    if (isHostOrCohost() == joinRequestsSub_.isActive()) return;
    if (!isHostOrCohost()) {
        // Losing the role also empties the list and the count, so after a new promotion the people
        // waiting are announced again. The caller, onMeetingUpdate(), emits changed() afterwards.
        joinRequestsSub_.cancel();
        joinRequests_.clear();
        lastJoinRequestCount_ = 0;
        return;
    }
    joinRequestsSub_ =
        MeetingsRepo::instance()
            .watchJoinRequests(meetingId_)
            .listen([this](const QList<JoinRequest>& requests) { onJoinRequests(requests); },
                    [](std::exception_ptr) {});
}

void MeetingRoomState::onJoinRequests(const QList<JoinRequest>& requests) {
    if (!alive()) return;
    const int previous = lastJoinRequestCount_;
    joinRequests_ = requests;
    lastJoinRequestCount_ = int(requests.size());
    emit changed();
    // Only a longer list is announced, and once, by its last entry: going from 0 to 2 gives one
    // message, going from 3 to 2 gives none.
    if (requests.isEmpty() || previous >= requests.size()) return;
    const JoinRequest& last = requests.last();
    QString name = last.displayName;
    if (name.isEmpty() && !last.username.isEmpty()) name = QStringLiteral("@") + last.username;
    if (name.isEmpty()) name = QStringLiteral("Someone");
    emit joinRequestWaiting(name + QStringLiteral(" is waiting to join"));
}

void MeetingRoomState::onMeetingUpdate(const std::optional<FsMeeting>& meeting) {
    // While the user is hanging up, updates are ignored so that the end of the meeting is not
    // handled a second time.
    if (!alive() || session_.hangingUp()) return;
    if (!meeting) {
        emit ended();
        return;
    }
    if (meeting->status == FsMeetingStatus::Ended) {
        base::log(QStringLiteral("[meeting] host ended — exiting to home"));
        // The notice goes out before ended(), because say() stays silent once a slot of ended()
        // has disposed this object.
        say(QStringLiteral("Meeting ended by host."), CallSessionState::kNotice);
        emit ended();
        return;
    }
    meeting_ = *meeting;
    // The mode is refreshed before rights are computed below, so a change of mode alone can grant
    // or withdraw publishing.
    mode_ = meetingModeName(meeting->mode);
    presentation_ = meeting->presentation;

    // The status starts as "none", so someone who joins while a recording is running gets the
    // warning on the first update too.
    if (meeting->recordingStatus != recordingStatus_) {
        const QString previous = recordingStatus_;
        recordingStatus_ = meeting->recordingStatus;
        if (recordingStatus_ == QLatin1String("recording") &&
            previous != QLatin1String("recording")) {
            say(QStringLiteral(
                    "Recording started. Please don’t share identifiable patient information."),
                base::Millis(5000));
        }
        // The save runs in the background after a stop; its failure is written nowhere else
        // the host would see it. Told on the one change from saving to done.
        if (previous == QLatin1String("processing") && recordingStatus_ == QLatin1String("none") &&
            meeting->recordingError && isHostOrCohost()) {
            const QString why = meeting->recordingError->trimmed();
            say(why.isEmpty() ? QStringLiteral("Couldn't save the recording.")
                              : QStringLiteral("Couldn't save the recording: ") + why,
                CallSessionState::kNotice);
        }
    }

    if (!autoRecordStarted_ && isHost() && meeting->autoRecord &&
        meeting->recordingStatus == QLatin1String("none")) {
        // Set before the call, since further updates may still say "none" while the start is under
        // way and would otherwise start it again.
        autoRecordStarted_ = true;
        base::runDetached(bestEffort(MeetingControlService::instance().startRecording(meetingId_)),
                          QStringLiteral("[meeting] auto record "));
    }

    // The new role has to be in place first: both the join-request subscription and the publish
    // check below depend on it.
    role_ = meeting->roleFor(session_.myIdentity());
    followJoinRequests();
    const bool allowed = roleCanPublish(role_);
    if (allowed != canPublish_) {
        // Stored before the signals so that slots read the new right. The return keeps changed()
        // to one emission per update.
        canPublish_ = allowed;
        emit changed();
        emit publishAllowedChanged(allowed);
        return;
    }
    emit changed();
}

// --- my hand

QCoro::Task<> MeetingRoomState::toggleHand() {
    QPointer<MeetingRoomState> self(this);
    const bool previous = handRaised_;
    handRaised_ = !previous;
    emit changed();
    std::optional<QString> error;
    try {
        co_await MeetingControlService::instance().raiseHand(meetingId_, handRaised_);
    } catch (const std::exception& e) {
        error = failureText(FailedAction::RaiseHand, e);
    }
    // self is tested first because alive() reads a member, which is valid only while the object
    // exists.
    if (!self || !alive() || !error) co_return;
    handRaised_ = previous;
    emit changed();
    say(*error, CallSessionState::kNotice);
}

// --- slides

std::optional<FsPresentation> MeetingRoomState::activePresentation() const {
    // The document's raw fields are kept as delivered and decoded on each call.
    if (!presentation_) return std::nullopt;
    return FsPresentation::fromMap(*presentation_);
}

bool MeetingRoomState::iAmPresenter() const {
    const std::optional<FsPresentation> p = activePresentation();
    const std::optional<media_room::Participant>& me = session_.localParticipant();
    return p && p->presenterId == (me ? me->identity : QString());
}

QCoro::Task<> MeetingRoomState::startPresentation() {
    QPointer<MeetingRoomState> self(this);
    if (presentationBusy_ || !alive()) co_return;
    // Set before the await, so a second press during the start returns at the guard above.
    presentationBusy_ = true;
    emit changed();
    // The leading :: selects the free function; without it the name would resolve to this member.
    const PresentationStart result =
        co_await ::startPresentation(meetingId_, session_.myIdentity());
    if (!self || !alive()) co_return;
    presentationBusy_ = false;
    emit changed();
    // The result gives its duration in seconds, so 4 becomes 4000 milliseconds. An empty text
    // shows nothing.
    if (!result.text.isEmpty()) say(result.text, base::Millis(result.seconds * 1000));
}

void MeetingRoomState::presentationPage(int page) {
    if (page < 1) return;
    base::runDetached(bestEffort(MeetingsRepo::instance().setPresentationPage(meetingId_, page)),
                      QStringLiteral("[meeting] slide page "));
}

// Leaves presentation_ untouched; the slides disappear from this state when a meeting update
// arrives without them.
void MeetingRoomState::endPresentation() {
    base::runDetached(bestEffort(MeetingsRepo::instance().endPresentation(meetingId_)),
                      QStringLiteral("[meeting] stop slides "));
}
