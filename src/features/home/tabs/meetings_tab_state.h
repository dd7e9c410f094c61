#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "base/subscription.h"
#include "core/firestore/fs_announcement.h"
#include "core/firestore/fs_chat.h"
#include "core/firestore/fs_event.h"
#include "core/firestore/fs_meeting.h"

class HomeServices;
class MyChatsFeed;

// The Meetings tab's data without widgets: the announcements, the upcoming events and my
// meetings of the last seven days, and the operations behind the tiles' menus and the cancel
// sheet. Each operation ends with the text the tab shows (empty: nothing to show). Owned by
// the tab; its end ends every listener.
class MeetingsTabState final : public QObject {
    Q_OBJECT
public:
    enum class MeetingsView { Waiting, Empty, List };

    // `chats`: the home screen's chat list, which the cancel sheet picks a group from.
    MeetingsTabState(HomeServices& services, MyChatsFeed* chats, QObject* parent = nullptr);

    // Starts the three listeners (once).
    void start();

    [[nodiscard]] const QList<FsAnnouncement>& announcements() const { return announcements_; }
    [[nodiscard]] const QList<FsEvent>& events() const { return events_; }
    [[nodiscard]] const QList<FsMeeting>& meetings() const { return meetings_; }
    [[nodiscard]] MeetingsView meetingsView() const;
    [[nodiscard]] std::optional<QString> currentUid() const;
    [[nodiscard]] MyChatsFeed* chats() const { return chats_; }

    // Shares the meeting's link, or copies the link when nothing was shared.
    [[nodiscard]] static QCoro::Task<QString> share(FsMeeting meeting);
    [[nodiscard]] static QCoro::Task<QString> removeFromHistory(FsMeeting meeting);
    // Hides each meeting for me; one that fails stays, the next is tried.
    [[nodiscard]] static QCoro::Task<> clear(QList<FsMeeting> meetings);
    // Cancels with the reason (blank: none), then posts the notice in `group` when given.
    [[nodiscard]] static QCoro::Task<QString> cancel(FsMeeting meeting, QString reason,
                                                     std::optional<FsChat> group);

signals:
    void announcementsChanged();
    void eventsChanged();
    void meetingsChanged();

private:
    HomeServices& services_;
    MyChatsFeed* chats_;
    QList<FsAnnouncement> announcements_;
    QList<FsEvent> events_;
    QList<FsMeeting> meetings_;
    bool meetingsDelivered_ = false;
    bool started_ = false;
    base::Subscription announcementsSub_;
    base::Subscription eventsSub_;
    base::Subscription meetingsSub_;
};
