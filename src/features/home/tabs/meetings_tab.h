#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "base/subscription.h"
#include "core/firestore/fs_announcement.h"
#include "core/firestore/fs_event.h"
#include "core/firestore/fs_meeting.h"
#include "features/home/tabs/cancel_meeting_sheet.h"

class AnnouncementBanner;
class EventCard;
class EmptyState;
class HomeServices;
class MeetingTile;
class QLabel;
class QMenu;
class QVBoxLayout;

// The home screen's fourth tab: the newest announcement, the cards to start or schedule a
// meeting and to open the meeting library, the upcoming events, and my meetings of the last
// seven days split into upcoming and past. Tiles are kept by meeting id across snapshots. In
// the wide layout a tap hands the meeting to the home screen's detail pane.
class MeetingsTab final : public QWidget {
    Q_OBJECT
public:
    using OnSelectMeeting = std::function<void(const QString& meetingId)>;

    explicit MeetingsTab(QWidget* parent = nullptr);

    void setOnSelectMeeting(OnSelectMeeting onSelect) { onSelect_ = std::move(onSelect); }
    // Room after the last row for what floats over the tab's bottom.
    void setBottomInset(int pixels);
    [[nodiscard]] int bottomInset() const;

    enum class MeetingsView { Waiting, Empty, List };
    [[nodiscard]] MeetingsView meetingsView() const;
    [[nodiscard]] AnnouncementBanner* banner() const { return banner_; }
    [[nodiscard]] QList<EventCard*> eventCards() const;
    [[nodiscard]] QList<MeetingTile*> upcomingTiles() const;
    [[nodiscard]] QList<MeetingTile*> pastTiles() const;
    [[nodiscard]] QWidget* actionRow() const { return actions_; }
    [[nodiscard]] QMenu* openMenu() const { return menu_; }

    void openMeeting(const QString& meetingId);
    QCoro::Task<> share(FsMeeting meeting);
    // The tile's menu; nothing opens when it has no entry.
    void showMenu(MeetingTile* tile);
    QCoro::Task<> confirmRemove(FsMeeting meeting);
    QCoro::Task<> confirmCancel(FsMeeting meeting);
    // What follows a confirmed cancel sheet.
    QCoro::Task<> cancelWith(FsMeeting meeting, CancelChoice choice);
    QCoro::Task<> clearAll();

private:
    void onMeetings(const QList<FsMeeting>& meetings);
    void onEvents(const QList<FsEvent>& events);
    void onAnnouncements(const QList<FsAnnouncement>& announcements);
    void layoutMeetings();
    MeetingTile* tileFor(const FsMeeting& meeting);
    void showSnack(const QString& text);
    void push(const QString& location, const QVariant& extra = {});

    HomeServices& services_;
    OnSelectMeeting onSelect_;
    AnnouncementBanner* banner_;
    QWidget* actions_;
    QLabel* eventsHeader_;
    QVBoxLayout* events_;
    QWidget* spinner_;
    EmptyState* emptyHint_;
    QLabel* upcomingHeader_;
    QVBoxLayout* upcoming_;
    QWidget* pastHeader_;
    QVBoxLayout* past_;
    QWidget* bottomSpace_;
    QMenu* menu_ = nullptr;

    bool meetingsDelivered_ = false;
    QList<FsMeeting> meetings_;
    QList<FsMeeting> shownPast_;
    QHash<QString, MeetingTile*> tiles_;
    QList<EventCard*> eventCards_;
    base::Subscription meetingsSub_;
    base::Subscription eventsSub_;
    base::Subscription announcementsSub_;
};
