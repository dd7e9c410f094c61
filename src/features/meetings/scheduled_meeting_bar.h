#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <optional>

#include "base/promise.h"
#include "base/subscription.h"
#include "core/firestore/fs_meeting.h"
#include "ui/snack_bar_host.h"

namespace ui {
class Navigator;
}

// The "Scheduled …" bar with its "Copy link", which stays after the scheduling page has
// closed. It belongs to the window and follows the meeting: once the meeting is cancelled,
// over or gone, the bar goes, so it never offers the link of a meeting that will not be held.
class ScheduledMeetingBar final : public QObject {
    Q_OBJECT
public:
    static void show(ui::Navigator& window, const FsMeeting& meeting);
    [[nodiscard]] static QString tagFor(const QString& meetingId);

private:
    ScheduledMeetingBar(ui::Navigator& window, QString meetingId);
    void onMeeting(const std::optional<FsMeeting>& meeting);
    static QCoro::Task<> endWithBar(QPointer<ScheduledMeetingBar> self,
                                    base::Promise<ui::SnackBarClosedReason> closed);

    QPointer<ui::Navigator> window_;
    const QString meetingId_;
    base::Subscription meeting_;
};
