/*
 * Shows a snack bar for a scheduled meeting, with an action that copies its link, and withdraws it
 * once the meeting is no longer scheduled or live. show() creates a helper object that watches the
 * meeting, while endWithBar() waits for the bar to close and then deletes the helper.
 */
#include "features/meetings/scheduled_meeting_bar.h"

#include "base/async.h"
#include "core/firestore/meetings_repo.h"
#include "features/meetings/meeting_link.h"
#include "features/meetings/schedule_meeting_state.h"
#include "platform/clipboard.h"
#include "ui/navigator.h"

namespace {

// The bar is gone by then; the confirmation goes to the window, if it is still there.
QCoro::Task<> copyScheduledLink(QPointer<QWidget> window, QString meetingId) {
    co_await platform::Clipboard::instance().setText(MeetingLink::of(meetingId));
    if (window)
        ui::SnackBarHost::of(window).showMessage(QStringLiteral("Meeting link copied"),
                                                 base::Millis(2000));
}

}  // namespace

// The window is the parent, so a helper whose bar hasn't closed is destroyed along with the
// window.
ScheduledMeetingBar::ScheduledMeetingBar(ui::Navigator& window, QString meetingId)
    : QObject(&window), window_(&window), meetingId_(std::move(meetingId)) {}

// show() and onMeeting() must build the same tag, or the withdrawal wouldn't match the bar.
// Meeting "m1" gives "meeting-scheduled:m1".
QString ScheduledMeetingBar::tagFor(const QString& meetingId) {
    return QStringLiteral("meeting-scheduled:") + meetingId;
}

void ScheduledMeetingBar::show(ui::Navigator& window, const FsMeeting& meeting) {
    QPointer<ui::Navigator> target(&window);
    const QString id = meeting.id;
    ui::SnackBarSpec spec;
    spec.text = ScheduleMeetingState::scheduledText(meeting);
    spec.duration = std::nullopt;
    spec.actionLabel = QStringLiteral("Copy link");
    spec.tag = tagFor(id);
    // Captures a guarded pointer and a copy of the id, since the action may run long after show()
    // returns.
    spec.onAction = [target, id] {
        base::runDetached(copyScheduledLink(QPointer<QWidget>(target.data()), id),
                          QStringLiteral("[meetings] copy link "));
    };
    auto* bar = new ScheduledMeetingBar(window, id);
    const base::Promise<ui::SnackBarClosedReason> closed = window.snackBars().show(spec);
    bar->meeting_ = MeetingsRepo::instance().watchMeeting(id).listen(
        [bar](const std::optional<FsMeeting>& m) { bar->onMeeting(m); },
        // A failed read withdraws nothing: the link still holds as far as anyone knows.
        [](std::exception_ptr) {});
    base::runDetached(endWithBar(QPointer<ScheduledMeetingBar>(bar), closed),
                      QStringLiteral("[meetings] scheduled bar "));
}

void ScheduledMeetingBar::onMeeting(const std::optional<FsMeeting>& meeting) {
    // A missing meeting counts as ended, just like one with any other status. Going from Scheduled
    // to Live keeps the bar, as the link is still of use.
    const bool holds = meeting && (meeting->status == FsMeetingStatus::Scheduled ||
                                   meeting->status == FsMeetingStatus::Live);
    if (holds || !window_) return;
    window_->snackBars().withdraw(tagFor(meetingId_));
}

QCoro::Task<> ScheduledMeetingBar::endWithBar(QPointer<ScheduledMeetingBar> self,
                                              base::Promise<ui::SnackBarClosedReason> closed) {
    co_await closed;
    // self is null if the window has already destroyed the helper during the wait.
    if (self) self->deleteLater();
}
