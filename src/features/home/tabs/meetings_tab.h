#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/firestore/fs_meeting.h"
#include "features/home/tabs/cancel_meeting_sheet.h"
#include "features/home/tabs/meetings_tab_state.h"

class AnnouncementBanner;
class EventCard;
class EmptyState;
class MeetingTile;
class MyChatsFeed;
class QLabel;
class QMenu;
class QVBoxLayout;

// The home screen's fourth tab: the newest announcement, the cards to start or schedule a
// meeting and to open the meeting library, the upcoming events, and my meetings of the last
// seven days split into upcoming and past. Tiles are kept by meeting id across snapshots. In
// the wide layout a tap hands the meeting to the home screen's detail pane. Its state holds
// the listeners and the operations; the tab lays out what it gives.
class MeetingsTab final : public QWidget {
    Q_OBJECT
public:
    using OnSelectMeeting = std::function<void(const QString& meetingId)>;

    // `chats`: the home screen's chat list, for the cancel sheet's group picker.
    explicit MeetingsTab(MyChatsFeed* chats = nullptr, QWidget* parent = nullptr);

    [[nodiscard]] MeetingsTabState& state() const { return *state_; }

    void setOnSelectMeeting(OnSelectMeeting onSelect) { onSelect_ = std::move(onSelect); }
    // Room after the last row for what floats over the tab's bottom.
    void setBottomInset(int pixels);
    [[nodiscard]] int bottomInset() const;

    using MeetingsView = MeetingsTabState::MeetingsView;
    [[nodiscard]] MeetingsView meetingsView() const { return state_->meetingsView(); }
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
    void syncEvents();
    void syncAnnouncements();
    void layoutMeetings();
    MeetingTile* tileFor(const FsMeeting& meeting);
    void showSnack(const QString& text);
    void push(const QString& location, const QVariant& extra = {});

    MeetingsTabState* state_;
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

    QList<FsMeeting> shownPast_;
    QHash<QString, MeetingTile*> tiles_;
    QList<EventCard*> eventCards_;
};
