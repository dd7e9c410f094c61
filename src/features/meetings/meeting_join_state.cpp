/*
 * Turns live meeting snapshots into what the lobby shows and which way in is open. start() listens
 * to the meeting, and onMeeting() stores each snapshot, lets syncPanels() open or close the two
 * request subscriptions and emits changed(); the readers then work out their answers afresh from
 * meeting_ and me_. The passcode, the join request and the invite run as detached static
 * coroutines that hold the object by QPointer and test it after waiting, before they touch it.
 * Results leave through changed(), message() and openRoom().
 */
#include "features/meetings/meeting_join_state.h"

#include "backend/errors.h"
#include "backend/publish_rights.h"
#include "base/async.h"
#include "base/errors.h"
#include "base/log.h"
#include "core/errors/failure_text.h"
#include "core/firestore/meetings_repo.h"
#include "core/firestore/users_repo.h"
#include "core/meetings/meeting_control_service.h"
#include "features/meetings/meeting_link.h"
#include "platform/clipboard.h"
#include "platform/share_sheet.h"
#include "ui/date_format.h"

namespace {

// Milliseconds, passed on as the durationMs of message().
constexpr int kSnack = 4000;
constexpr int kShortSnack = 2000;

// An empty display name with the username "ann" gives "@ann".
QString nameOrHandle(const QString& displayName, const QString& username) {
    return displayName.isEmpty() ? u'@' + username : displayName;
}

}  // namespace

// The viewer's id is read once and is const, so this object keeps judging roles for that user for
// its whole life.
MeetingJoinState::MeetingJoinState(QString meetingId, QObject* parent)
    : QObject(parent), meetingId_(std::move(meetingId)), me_(UsersRepo::instance().currentUid()) {}

void MeetingJoinState::start() {
    // An id from a link that cannot name a document is a meeting that does not exist.
    if (!MeetingLink::isValidId(meetingId_)) {
        // Takes the path of a missing document: loading ends and kNotFound is set, with no
        // subscription opened.
        onMeeting(std::nullopt);
        return;
    }
    meetingSub_ = MeetingsRepo::instance()
                      .watchMeeting(meetingId_)
                      .listen([this](const std::optional<FsMeeting>& m) { onMeeting(m); },
                              [this](std::exception_ptr e) {
                                  // meeting_ is left alone, so after a stream error the readers
                                  // still answer from the last snapshot; the next good snapshot
                                  // clears error_.
                                  loading_ = false;
                                  error_ = failureWords(e);
                                  emit changed();
                              });
}

// False while no meeting is held or nobody is signed in, so both optionals are tested before they
// are read.
bool MeetingJoinState::isHost() const {
    return meeting_ && me_ && meeting_->hostId == *me_;
}

// The host counts as a member even if memberIds does not list the host's id.
bool MeetingJoinState::isMember() const {
    return isHost() || (meeting_ && me_ && meeting_->memberIds.contains(*me_));
}

bool MeetingJoinState::isEnded() const {
    return meeting_ && meeting_->status == FsMeetingStatus::Ended;
}

bool MeetingJoinState::isCancelled() const {
    return meeting_ && meeting_->status == FsMeetingStatus::Cancelled;
}

// A cancelled meeting fails this test, while the panel checks below look at the ended status
// alone.
bool MeetingJoinState::joinAllowed() const {
    return isMember() && !isEnded() && !isCancelled();
}

bool MeetingJoinState::showsInviteGuest() const {
    return isMember() && !isEnded();
}

// showsRequestPanel() must come first: it proves that meeting_ holds a value before the arrow
// reads it. Either sign of a passcode is enough, so hasPasscode false with a passcode text of
// "482" still shows the box.
bool MeetingJoinState::showsPasscodeBox() const {
    return showsRequestPanel() &&
           (meeting_->hasPasscode || !meeting_->passcode.value_or(QString()).isEmpty());
}

// A viewer without an id is no member and so counts as an outsider here; syncPanels() tests me_ as
// well before it watches for a request.
bool MeetingJoinState::showsRequestPanel() const {
    return meeting_ && !isMember() && !isEnded();
}

bool MeetingJoinState::showsPreJoin() const {
    return isMember() && !isEnded();
}

// Roles are compared as exact, case-sensitive strings, so "Host" would not match.
bool MeetingJoinState::roleIsHostOrCohost() const {
    if (!meeting_ || !me_) return false;
    const QString role = meeting_->roleFor(*me_);
    return role == QLatin1String("host") || role == QLatin1String("cohost");
}

bool MeetingJoinState::showsPendingRequests() const {
    return isMember() && !isEnded() && roleIsHostOrCohost();
}

// False until a meeting is held, so the notice cannot appear during loading. A viewer without an
// id is looked up with an empty string, and the publishing rule then decides on whatever role that
// returns.
bool MeetingJoinState::showsViewOnlyNotice() const {
    if (!meeting_) return false;
    return !backend::roleMayPublish(meetingModeName(meeting_->mode),
                                    meeting_->roleFor(me_.value_or(QString())));
}

bool MeetingJoinState::showsCameraSwitch() const {
    return meeting_ && meeting_->videoOn && !showsViewOnlyNotice();
}

QString MeetingJoinState::joinLabel() const {
    if (isEnded()) return QStringLiteral("Meeting ended");
    return isHost() ? QStringLiteral("Start meeting") : QStringLiteral("Join meeting");
}

QString MeetingJoinState::hostedBy() const {
    const QString name =
        host_ ? nameOrHandle(host_->displayName, host_->username) : QStringLiteral("…");
    return QStringLiteral("Hosted by ") + name;
}

QList<MeetingJoinState::Detail> MeetingJoinState::details() const {
    QList<Detail> out;
    if (!meeting_) return out;
    // A start time decides the row by itself, so a scheduled meeting shows its date whatever its
    // status; the status is spelled out just for meetings without one.
    if (meeting_->startsAt) {
        out.append({QStringLiteral("Scheduled"),
                    ui::DateFormat::format(*meeting_->startsAt, u"EEE, MMM d · h:mm a")});
    } else {
        // Only a running instant meeting is "live now".
        const QString when = meeting_->status == FsMeetingStatus::Ended ? QStringLiteral("Ended")
                             : meeting_->status == FsMeetingStatus::Cancelled
                                 ? QStringLiteral("Cancelled")
                                 : QStringLiteral("Live now");
        out.append({QStringLiteral("Instant meeting"), when});
    }
    if (meeting_->duration) {
        // The cast drops the remainder: 90 seconds would read "1 min", not 2.
        const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(*meeting_->duration);
        out.append({QStringLiteral("Duration"),
                    QString::number(minutes.count()) + QStringLiteral(" min")});
    }
    out.append({QStringLiteral("Participants"),
                QString::number(meeting_->memberIds.size()) + QStringLiteral(" invited")});
    out.append({QStringLiteral("Mode"), meeting_->videoOn ? QStringLiteral("Video on by default")
                                                          : QStringLiteral("Voice only")});
    return out;
}

QString MeetingJoinState::link() const {
    return MeetingLink::of(meetingId_);
}

QString MeetingJoinState::guestInviteText() const {
    const QString title = meeting_ ? meeting_->title : QString();
    return QStringLiteral("You're invited as a guest to \"") + title +
           QStringLiteral("\" on Zelqo.\n") +
           QStringLiteral(
               "Open this link, sign in, and tap \"Request to join\" — the host will admit "
               "you:\n") +
           link();
}

void MeetingJoinState::setMicOn(bool on) {
    // An unchanged value returns without a signal, so a switch that writes back the value it was
    // given while handling changed() does not start a loop.
    if (micOn_ == on) return;
    micOn_ = on;
    emit changed();
}

void MeetingJoinState::setCamOn(bool on) {
    if (camOn_ == on) return;
    camOn_ = on;
    emit changed();
}

StartCallRouteArgs MeetingJoinState::roomArgs() const {
    StartCallRouteArgs args;
    // Without a meeting the caller gets default arguments, not an error; join() checks for the
    // meeting first.
    if (!meeting_) return args;
    args.callId = meeting_->id;
    args.peerName = meeting_->title;
    args.isVideo = meeting_->videoOn;
    args.isCaller = isHost();
    args.initialMicOn = micOn_;
    // camOn_ starts as true, so it is combined with videoOn: a voice meeting gives false && true
    // and enters with the camera off.
    args.initialCamOn = meeting_->videoOn && camOn_;
    return args;
}

void MeetingJoinState::onMeeting(const std::optional<FsMeeting>& meeting) {
    if (!meeting) {
        loading_ = false;
        error_ = kNotFound;
        meeting_.reset();
        syncPanels();
        emit changed();
        return;
    }
    // These flags compare the old snapshot with the new one, so they must be worked out before
    // meeting_ is overwritten. With old members {h} and new members {h, me}, wasMember is false
    // and nowMember true, which means an admission. A viewer already listed in the first snapshot
    // is not sent in, because first is true. A missing document resets meeting_, so the snapshot
    // after it counts as first again.
    const bool first = !meeting_.has_value();
    const bool wasMember = meeting_ && me_ && meeting_->memberIds.contains(*me_);
    const bool nowMember = me_ && meeting->memberIds.contains(*me_);
    meeting_ = meeting;
    if (!host_) fetchHost();
    loading_ = false;
    error_.reset();
    // Runs before changed(), so listeners that react to the signal find the request fields already
    // cleared for a viewer who has just become a member.
    syncPanels();
    emit changed();
    // Admitted while waiting here: straight in, once, and never into a meeting that is over.
    if (!first && !wasMember && nowMember && !isHost() && joinAllowed() && !autoJoined_) {
        // Set before the signals go out, so a snapshot handled while their slots run cannot enter
        // a second time. It is not reset afterwards: a viewer who is removed and admitted again
        // enters with the button.
        autoJoined_ = true;
        emit message(QStringLiteral("Approved — joining the meeting…"), kSnack);
        join();
    }
}

// Matches the two subscriptions to the viewer's present role and can be called after any change to
// meeting_. The isActive() tests keep a running subscription instead of opening a new one with
// every snapshot. An outsider gets requestSub_, a host or co-host gets pendingSub_, and a plain
// member gets neither.
void MeetingJoinState::syncPanels() {
    if (showsRequestPanel() && me_) {
        if (!requestSub_.isActive()) {
            requestSub_ = MeetingsRepo::instance()
                              .watchMyJoinRequest(meetingId_)
                              .listen([this](bool pending) { onMyRequest(pending); },
                                      [](std::exception_ptr) {});
        }
    } else {
        // The pending flag is dropped along with the subscription. If the viewer becomes an
        // outsider again, a first answer of false then follows "unknown" and not true, so
        // onMyRequest() does not take it for a refusal.
        requestSub_.cancel();
        requestPending_.reset();
        requestDeclined_ = false;
    }
    if (showsPendingRequests()) {
        if (!pendingSub_.isActive()) {
            pendingSub_ = MeetingsRepo::instance()
                              .watchJoinRequests(meetingId_)
                              .listen(
                                  [this](const QList<JoinRequest>& requests) {
                                      pendingRequests_ = requests;
                                      emit changed();
                                  },
                                  [](std::exception_ptr) {});
        }
    } else {
        // The list goes too, so a viewer who loses the co-host role does not keep showing old
        // requests.
        pendingSub_.cancel();
        pendingRequests_.clear();
    }
}

void MeetingJoinState::onMyRequest(bool pending) {
    // Read before the new value is stored, since the step from true to false is what starts the
    // check below. Unknown to false, the usual first answer, starts nothing.
    const bool wasPending = requestPending_.value_or(false);
    requestPending_ = pending;
    if (pending) requestDeclined_ = false;
    emit changed();
    // An approval removes the request too, in the same write that makes me a member: the
    // meeting as it stands now tells the two apart.
    if (wasPending && !pending && me_)
        base::runDetached(checkDeclined(QPointer<MeetingJoinState>(this), meetingId_, *me_),
                          QStringLiteral("[meetings] request answered "));
}

// Static, with its arguments taken by value: the coroutine can outlive the object, so it carries
// what it needs and reaches the object through self after testing it.
QCoro::Task<> MeetingJoinState::checkDeclined(QPointer<MeetingJoinState> self, QString meetingId,
                                              QString me) {
    std::optional<FsMeeting> meeting;
    try {
        meeting = co_await MeetingsRepo::instance().get(meetingId);
    } catch (const std::exception&) {
        co_return;  // the panel is back to "Not on the guest list" either way
    }
    // A viewer now among the members was approved, and a missing meeting proves nothing, so
    // neither is reported as declined.
    if (!self || !meeting || meeting->memberIds.contains(me)) co_return;
    if (meeting->status == FsMeetingStatus::Ended || meeting->status == FsMeetingStatus::Cancelled)
        co_return;
    // Things may have moved on during the fetch: the viewer may have asked again, or a snapshot
    // may have made them a member. Either one makes the refusal out of date.
    if (self->requestPending_.value_or(false) || !self->showsRequestPanel()) co_return;
    self->requestDeclined_ = true;
    emit self->changed();
    emit self->message(kDeclinedNotice, kSnack);
}

void MeetingJoinState::fetchHost() {
    // onMeeting() calls this with every snapshot until host_ is set; the flag keeps that to one
    // request at a time.
    if (fetchingHost_ || !meeting_) return;
    fetchingHost_ = true;
    base::runDetached(loadHost(QPointer<MeetingJoinState>(this), meeting_->hostId),
                      QStringLiteral("[meetings] lobby host "));
}

QCoro::Task<> MeetingJoinState::loadHost(QPointer<MeetingJoinState> self, QString hostId) {
    std::optional<FsUser> host;
    try {
        host = co_await UsersRepo::instance().fetchById(hostId);
    } catch (const std::exception&) {
        // The header keeps "…"; the next snapshot asks again.
    }
    if (!self) co_return;
    // Cleared before the result is tested, so that a failed or empty load can be repeated; left
    // set, it would make fetchHost() return at once from then on.
    self->fetchingHost_ = false;
    if (!host) co_return;
    self->host_ = std::move(host);
    emit self->changed();
}

// Tests just that a meeting is held; onMeeting() checks joinAllowed() itself before it calls this.
// The arguments are taken at this moment, with the switches as they stand.
void MeetingJoinState::join() {
    if (!meeting_) return;
    emit openRoom(roomArgs());
}

// An exception_ptr cannot be inspected directly, so it is thrown again and sorted by the handlers.
// Known codes get fixed words or the backend's own text, and the rest fall through to a general
// sentence.
QString MeetingJoinState::passcodeErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const backend::BackendError& e) {
        const QString& code = e.code();
        const QString& text = e.text();
        if (code == QLatin1String(backend::code::kPermissionDenied)) {
            // Matches the backend's exact wording; any other text with this code is shown
            // unchanged by the next return.
            if (text == QLatin1String("Incorrect passcode"))
                return QStringLiteral("Wrong passcode");
            return text.isEmpty() ? QStringLiteral("Permission denied") : text;
        }
        if (code == QLatin1String(backend::code::kFailedPrecondition))
            return text.isEmpty() ? QStringLiteral("Meeting not joinable") : text;
        if (code == QLatin1String(backend::code::kNotFound))
            return QStringLiteral("Meeting not found");
        if (code == QLatin1String(backend::code::kUnauthenticated))
            return QStringLiteral("Sign in required");
        if (code == QLatin1String(backend::code::kInvalidArgument))
            return text.isEmpty() ? QStringLiteral("Missing passcode") : text;
        // An unlisted code such as "internal" without text gives "Could not join (internal)".
        return text.isEmpty() ? QStringLiteral("Could not join (") + code + u')' : text;
    } catch (const std::exception& e) {
        return QStringLiteral("Could not join — ") + failureWords(e);
    } catch (...) {
        return QStringLiteral("Could not join — ") + failureWords(std::current_exception());
    }
}

void MeetingJoinState::submitPasscode(const QString& typed) {
    // Surrounding blanks are dropped, so " 482 " is sent as "482" and blanks alone send nothing.
    // The busy flag, set before the coroutine starts, turns away a second submit while the first
    // is running.
    const QString passcode = typed.trimmed();
    if (passcode.isEmpty() || passcodeBusy_) return;
    passcodeBusy_ = true;
    passcodeError_.reset();
    emit changed();
    base::runDetached(runPasscode(QPointer<MeetingJoinState>(this), meetingId_, passcode),
                      QStringLiteral("[meetings] passcode "));
}

QCoro::Task<> MeetingJoinState::runPasscode(QPointer<MeetingJoinState> self, QString meetingId,
                                            QString passcode) {
    // Catches everything, not just std::exception, because passcodeBusy_ must be released after
    // any failure or later submits would be refused.
    std::exception_ptr failure;
    try {
        co_await MeetingControlService::instance().joinWithPasscode(meetingId, passcode);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        self->passcodeBusy_ = false;
        self->passcodeError_ = passcodeErrorText(failure);
        emit self->changed();
        co_return;
    }
    // Re-read at once, so that the join button does not wait for the live update.
    std::optional<FsMeeting> meeting;
    // Both results stay in locals until self has been tested again, since the object may be
    // destroyed during either read.
    std::optional<FsUser> host;
    try {
        meeting = co_await MeetingsRepo::instance().get(meetingId);
        if (meeting) host = co_await UsersRepo::instance().fetchById(meeting->hostId);
    } catch (const std::exception&) {
        // Reached if either read fails, even when the meeting itself had arrived. The join has
        // already succeeded by then, so the success message still goes out and the live
        // subscription is left to deliver the meeting.
        meeting.reset();
    }
    if (!self) co_return;
    if (meeting) {
        // With the membership stored here, a later live snapshot finds the viewer already a
        // member, so onMeeting() does not take it for an admission and enter by itself.
        self->meeting_ = std::move(meeting);
        if (host) self->host_ = std::move(host);
        self->loading_ = false;
        // The viewer is normally a member now, so this ends the watch on their own join request.
        self->syncPanels();
    }
    self->passcodeBusy_ = false;
    emit self->changed();
    emit self->message(QStringLiteral("Joined — you can enter the meeting."), kSnack);
}

void MeetingJoinState::requestJoin() {
    base::runDetached(
        sendRequest(QPointer<MeetingJoinState>(this), meetingId_, me_.value_or(QString())),
        QStringLiteral("[meetings] request to join "));
}

QCoro::Task<> MeetingJoinState::sendRequest(QPointer<MeetingJoinState> self, QString meetingId,
                                            QString me) {
    std::optional<FsUser> profile;
    // An empty id skips the lookup, which leaves profile empty and ends the coroutine below
    // without sending a request.
    if (!me.isEmpty()) {
        try {
            profile = co_await UsersRepo::instance().fetchById(me);
        } catch (const std::exception&) {
            co_return;
        }
    }
    if (!profile || !self) co_return;
    try {
        co_await MeetingsRepo::instance().requestJoin(meetingId, profile->displayName,
                                                      profile->username);
    } catch (const std::exception& e) {
        if (self) emit self->message(failureText(FailedAction::JoinRequest, e), kSnack);
        co_return;
    }
    if (!self) co_return;
    emit self->message(QStringLiteral("Request sent. The host will approve before you can join."),
                       kSnack);
    // requestPending_ is not set here; it turns true when requestSub_ reports the stored request
    // through onMyRequest().
    emit self->changed();
}

// pendingRequests_ is not edited here or in decline(); the changed list arrives through
// pendingSub_.
void MeetingJoinState::admit(const QString& uid, bool asGuest) {
    MeetingsRepo& repo = MeetingsRepo::instance();
    base::runDetached(asGuest ? repo.approveJoinRequestAsGuest(meetingId_, uid)
                              : repo.approveJoinRequest(meetingId_, uid),
                      QStringLiteral("[meetings] admit "));
}

void MeetingJoinState::decline(const QString& uid) {
    base::runDetached(MeetingsRepo::instance().declineJoinRequest(meetingId_, uid),
                      QStringLiteral("[meetings] decline request "));
}

void MeetingJoinState::copyLink() {
    base::runDetached(putOnClipboard(QPointer<MeetingJoinState>(this), link(),
                                     QStringLiteral("Link copied"), kShortSnack),
                      QStringLiteral("[meetings] copy link "));
}

QCoro::Task<> MeetingJoinState::putOnClipboard(QPointer<MeetingJoinState> self, QString link,
                                               QString confirm, int durationMs) {
    // The confirmation waits for the clipboard, and an exception from setText() skips it.
    co_await platform::Clipboard::instance().setText(link);
    if (self) emit self->message(confirm, durationMs);
}

void MeetingJoinState::inviteGuest() {
    if (!meeting_) return;
    // The text and the link are built now and handed over, so sharing can finish even if the lobby
    // is closed meanwhile.
    base::runDetached(shareInvite(QPointer<MeetingJoinState>(this), guestInviteText(), link()),
                      QStringLiteral("[meetings] guest invite "));
}

QCoro::Task<> MeetingJoinState::shareInvite(QPointer<MeetingJoinState> self, QString text,
                                            QString link) {
    // C++ does not allow co_await inside a catch handler, so the failure is noted in a flag and
    // the clipboard fallback runs after the try block.
    bool failed = false;
    bool copied = false;
    try {
        // A desktop without a share sheet puts the text on the clipboard itself.
        copied = co_await platform::ShareSheet::instance().shareText(
                     text, QStringLiteral("Zelqo guest invite")) ==
                 platform::ShareOutcome::copiedToClipboard;
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) {
        // The fallback copies the bare link, not the whole invitation text.
        co_await platform::Clipboard::instance().setText(link);
        copied = true;
    }
    // Any other outcome of the share sheet leaves copied false and shows no message, as nothing
    // was put on the clipboard.
    if (self && copied) emit self->message(QStringLiteral("Guest link copied"), kSnack);
}
