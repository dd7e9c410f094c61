/*
 * Merges the meeting document, its participant rows and the room's live participants into the
 * values a control sheet displays, and turns presses into backend calls. Incoming updates only
 * store data and emit changed(); the getters work out their answer afresh from that data on each
 * call. Commands that reach the backend go through run(), which holds busy_ while runAction()
 * awaits the call and then reports by signals. Ending the meeting takes two steps: press() emits
 * confirmEndForAll(), and a later endForAll() makes the call.
 */
#include "features/room/host_control_state.h"

#include "base/async.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/firestore/meetings_repo.h"
#include "core/meetings/meeting_control_service.h"
#include "features/room/room_layout_plan.h"
#include "media_room/room.h"

// The room may be null, and room_ turns null by itself if the room is destroyed first, so the
// getters test it before use.
HostControlState::HostControlState(QString meetingId, media_room::Room* room, QString openerRole,
                                   QObject* parent)
    : QObject(parent),
      meetingId_(std::move(meetingId)),
      room_(room),
      openerRole_(std::move(openerRole)) {
    MeetingsRepo& meetings = MeetingsRepo::instance();
    meetingSub_ =
        meetings.watchMeeting(meetingId_).listen([this](const std::optional<FsMeeting>& m) {
            meeting_ = m;
            emit changed();
        });
    rowsSub_ = meetings.watchParticipants(meetingId_)
                   .listen([this](const QList<MeetingParticipant>& rows) {
                       rowOrder_ = rows;
                       // Emptied first so that people no longer in the list do not linger. The
                       // list keeps the delivered order for raisedHands(), while the hash serves
                       // lookups by identity in rows(); of two rows with the same id the later one
                       // wins in the hash.
                       rows_.clear();
                       for (const MeetingParticipant& r : rows) rows_.insert(r.id, r);
                       emit changed();
                   });
    if (room_) connect(room_, &media_room::Room::changed, this, &HostControlState::changed);
}

// Empty until a meeting document has arrived, and again if a later update carries none. A mode
// other than Webinar reads as "Interactive".
std::optional<QString> HostControlState::modeChip() const {
    if (!meeting_) return std::nullopt;
    return meeting_->mode == FsMeetingMode::Webinar ? QStringLiteral("Webinar")
                                                    : QStringLiteral("Interactive");
}

// Without a meeting document the room counts as unlocked and not recording, so the labels are
// "Lock" and "Record". A pending action disables the buttons through busy_, except "Saving…", for
// which press() makes no backend call.
QList<HostControlState::RoomButton> HostControlState::roomButtons() const {
    const bool locked = meeting_ && meeting_->locked;
    const QString recording = meeting_ ? meeting_->recordingStatus : QStringLiteral("none");
    QList<RoomButton> out;
    out << RoomButton{RoomAction::MuteAll, QStringLiteral("Mute all"), false, !busy_};
    out << RoomButton{RoomAction::Lock, locked ? QStringLiteral("Unlock") : QStringLiteral("Lock"),
                      false, !busy_};
    if (recording == QLatin1String("recording"))
        out << RoomButton{RoomAction::Record, QStringLiteral("Stop rec"), true, !busy_};
    else if (recording == QLatin1String("processing"))
        out << RoomButton{RoomAction::Record, QStringLiteral("Saving…"), false,
                          true};  // only closes the sheet
    else
        out << RoomButton{RoomAction::Record, QStringLiteral("Record"), false, !busy_};
    if (isHost())
        out << RoomButton{RoomAction::EndForAll, QStringLiteral("End for all"), true, !busy_};
    return out;
}

QList<HostControlState::RaisedHand> HostControlState::raisedHands() const {
    QList<RaisedHand> out;
    for (const MeetingParticipant& r : rowOrder_) {
        // Promoting someone takes them off this list once their row carries the new role, even if
        // that row still has the hand up. Without a display name the id is shown.
        if (r.handRaised && r.role == QLatin1String("attendee"))
            out << RaisedHand{r.id, r.displayName.isEmpty() ? r.id : r.displayName};
    }
    return out;
}

// The room lists remote people only, so the local user is added: 3 remotes give 4, and an empty or
// absent room gives 1.
QString HostControlState::inRoomHeading() const {
    const int remotes = room_ ? int(room_->remoteParticipants().size()) : 0;
    return QStringLiteral("In the room · %1").arg(remotes + 1);
}

bool HostControlState::alone() const {
    return !room_ || room_->remoteParticipants().isEmpty();
}

// Roles come from the meeting document, not from the participant rows. Until it is loaded,
// everyone counts as an attendee.
QString HostControlState::roleOf(const QString& uid) const {
    return meeting_ ? meeting_->roleFor(uid) : QStringLiteral("attendee");
}

QList<HostControlState::Row> HostControlState::rows() const {
    QList<Row> out;
    if (!room_) return out;
    for (const media_room::Participant& p : room_->remoteParticipants()) {
        Row row;
        row.identity = p.identity;
        row.label = room_layout::labelOf(p);
        if (row.label.isEmpty()) row.label = QStringLiteral("Participant");
        row.role = roleOf(p.identity);
        row.muted = room_layout::isMuted(p);
        // Someone can be in the room without a participant row; value() then yields a
        // default-constructed one and leaves the hash unchanged.
        row.handRaised = rows_.value(p.identity).handRaised;
        // Nothing acts on the host, whoever opens the sheet.
        if (row.role != QLatin1String("host")) {
            // The menu depends on both the row's role and the opener's. For a speaker, the host
            // gets make co-host, move to attendee, remove, and remove and block; a co-host gets
            // the same without make co-host. For an attendee, promote appears and move to attendee
            // does not.
            if (row.role != QLatin1String("cohost") && row.role != QLatin1String("speaker"))
                row.menu << RowAction::PromoteToSpeaker;
            if (isHost() && row.role != QLatin1String("cohost")) row.menu << RowAction::MakeCohost;
            if (row.role != QLatin1String("attendee")) row.menu << RowAction::MoveToAttendee;
            row.menu << RowAction::Remove << RowAction::RemoveAndBlock;
        }
        out << row;
    }
    return out;
}

QString HostControlState::rowActionText(RowAction action) {
    switch (action) {
        case RowAction::PromoteToSpeaker:
            return QStringLiteral("Promote to speaker");
        case RowAction::MakeCohost:
            return QStringLiteral("Make co-host");
        case RowAction::MoveToAttendee:
            return QStringLiteral("Move to attendee");
        case RowAction::Remove:
            return QStringLiteral("Remove from meeting");
        case RowAction::RemoveAndBlock:
            return QStringLiteral("Remove & block");
    }
    // Reached only with a value outside the enum. The switch has no default case, which lets a
    // compiler warn when a new action lacks a text.
    return {};
}

// Only the first letter changes: "cohost" becomes "Cohost".
QString HostControlState::roleChipText(const QString& role) {
    if (role.isEmpty()) return role;
    return role.left(1).toUpper() + role.mid(1);
}

// The lambdas copy the meeting id and do not capture this, so a call under way does not depend on
// this object, which may be deleted before the answer comes.
void HostControlState::press(RoomAction action) {
    MeetingControlService& control = MeetingControlService::instance();
    const QString id = meetingId_;
    switch (action) {
        case RoomAction::MuteAll:
            run([&control, id] { return control.muteAll(id); }, QStringLiteral("Muted everyone"));
            return;
        case RoomAction::Lock: {
            // Read once at the press, so the request and its message agree even if the document
            // changes during the call: a locked meeting sends lock(id, false) and reports "Meeting
            // unlocked".
            const bool locked = meeting_ && meeting_->locked;
            run([&control, id, locked] { return control.lock(id, !locked); },
                locked ? QStringLiteral("Meeting unlocked")
                       : QStringLiteral("Meeting locked — no new joins"));
            return;
        }
        case RoomAction::Record: {
            const QString recording = meeting_ ? meeting_->recordingStatus : QStringLiteral("none");
            if (recording == QLatin1String("processing")) {
                emit closeRequested();
            } else if (recording == QLatin1String("recording")) {
                run([&control, id] { return control.stopRecording(id); },
                    QStringLiteral("Recording stopped — saving in the background"), After::Close);
            } else {
                run([&control, id] { return control.startRecording(id); },
                    QStringLiteral("Recording started"));
            }
            return;
        }
        case RoomAction::EndForAll:
            // This branch does not pass through run(), so it tests busy_ itself; otherwise the
            // confirmation could open for a call that run() would then drop.
            if (!busy_ && isHost()) emit confirmEndForAll();
            return;
    }
}

// The success text is empty because endedForAll() announces the outcome; a failure still shows its
// text.
void HostControlState::endForAll() {
    MeetingControlService& control = MeetingControlService::instance();
    const QString id = meetingId_;
    run([&control, id] { return control.endForAll(id); }, QString(), After::EndedForAll);
}

void HostControlState::toggleMute(const QString& identity) {
    // Stays true when the identity is no longer in the room, so the request is then one to unmute,
    // not a mute. For a participant found unmuted, want becomes true and the message is "Muted".
    bool muted = true;
    if (room_) {
        for (const media_room::Participant& p : room_->remoteParticipants())
            if (p.identity == identity) muted = room_layout::isMuted(p);
    }
    MeetingControlService& control = MeetingControlService::instance();
    const QString id = meetingId_;
    const bool want = !muted;
    run([&control, id, identity, want] { return control.muteParticipant(id, identity, want); },
        want ? QStringLiteral("Muted") : QStringLiteral("Asked to unmute"));
}

void HostControlState::act(const QString& identity, RowAction action) {
    MeetingControlService& control = MeetingControlService::instance();
    const QString id = meetingId_;
    switch (action) {
        case RowAction::PromoteToSpeaker:
            run([&control, id,
                 identity] { return control.promote(id, identity, QStringLiteral("speaker")); },
                QStringLiteral("Promoted to speaker"));
            return;
        case RowAction::MakeCohost:
            run([&control, id,
                 identity] { return control.promote(id, identity, QStringLiteral("cohost")); },
                QStringLiteral("Made co-host"));
            return;
        case RowAction::MoveToAttendee:
            run([&control, id, identity] { return control.demote(id, identity); },
                QStringLiteral("Moved to attendee"));
            return;
        case RowAction::Remove:
            run([&control, id, identity] { return control.removeParticipant(id, identity, false); },
                QStringLiteral("Removed from meeting"));
            return;
        // The same call as Remove; the last argument alone asks for the block.
        case RowAction::RemoveAndBlock:
            run([&control, id, identity] { return control.removeParticipant(id, identity, true); },
                QStringLiteral("Removed and blocked"));
            return;
    }
}

void HostControlState::letSpeak(const QString& id) {
    act(id, RowAction::PromoteToSpeaker);
}

void HostControlState::lowerHand(const QString& target) {
    MeetingControlService& control = MeetingControlService::instance();
    const QString id = meetingId_;
    run([&control, id, target] { return control.lowerHandOf(id, target); },
        QStringLiteral("Hand lowered"));
}

void HostControlState::run(Action action, QString success, After after) {
    if (busy_) return;  // one action at a time
    // Set before changed() so that a listener reading roomButtons() already finds them disabled.
    // Requests made until it is cleared are dropped, not queued.
    busy_ = true;
    emit changed();
    base::runDetached(runAction(this, std::move(action), std::move(success), after),
                      QStringLiteral("[host controls] action"));
}

// Static with a QPointer because the coroutine can outlive the object: after the await, members
// are reached only through self. The action is a by-value parameter, so it and its captures live
// in the coroutine frame for the whole call.
QCoro::Task<> HostControlState::runAction(QPointer<HostControlState> self, Action action,
                                          QString success, After after) {
    bool ok = true;
    QString error;
    try {
        co_await action();
    } catch (const std::exception& e) {
        ok = false;
        error = failureText(FailedAction::HostControl, e);
    }
    // A sheet closed meanwhile drops the result silently.
    if (!self) co_return;
    // Cleared before the signals, so a slot that reads the buttons or starts another action finds
    // the state free again.
    self->busy_ = false;
    if (ok && !success.isEmpty()) emit self->snack(success);
    if (!ok) emit self->snack(error);
    emit self->changed();
    // Close is requested after a failure too, once the error text has been emitted; endedForAll()
    // needs success.
    if (after == After::Close) emit self->closeRequested();
    if (after == After::EndedForAll && ok) emit self->endedForAll();
}
