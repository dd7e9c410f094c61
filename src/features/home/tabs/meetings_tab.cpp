/*
 * Builds the meetings tab as one scrolling column and keeps it in step with MeetingsTabState,
 * whose signals for announcements, events and meetings each lead to one method that updates its
 * part. Meeting tiles are kept by id and moved between the upcoming and past columns, while event
 * cards are thrown away and made anew. What the user starts from a tile, its menu or "Clear all"
 * runs as a coroutine with its own copy of the data. Such a coroutine checks through a QPointer
 * that the tab still exists before it touches it again after a wait.
 */
#include "features/home/tabs/meetings_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/async.h"
#include "base/clock.h"
#include "core/navigation/route_paths.h"
#include "features/home/home_services.h"
#include "features/home/tabs/empty_state.h"
#include "features/home/tabs/meeting_texts.h"
#include "features/home/tabs/meeting_tile.h"
#include "features/home/tabs/meetings_cards.h"
#include "features/home/tabs/row_painting.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/glyphs.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/scroll_column.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"

namespace {

// The floating button (56 px) and its margins of 16 px above and below.
constexpr int kBottomInset = 56 + 2 * 16;

// Returns the widget to be placed and hands out its layout through the pointer. The tab keeps only
// the layout and reaches the widget by parentWidget(). The margins apply to the left and right
// sides.
QWidget* column(QWidget* parent, QVBoxLayout** layout, int margins = 0) {
    auto* w = new QWidget(parent);
    *layout = new QVBoxLayout(w);
    (*layout)->setContentsMargins(margins, 0, margins, 0);
    (*layout)->setSpacing(0);
    return w;
}

}  // namespace

// The parts are added in the order in which they stand on the screen. Banner, headings and empty
// hint start hidden and the spinner visible, which is the state until the first signals arrive.
MeetingsTab::MeetingsTab(MyChatsFeed* chats, QWidget* parent)
    : QWidget(parent), state_(new MeetingsTabState(HomeServices::instance(), chats, this)) {
    setObjectName(QStringLiteral("meetings_tab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const ui::ScrollColumn scroll = ui::ScrollColumn::make(this, QMargins(0, 12, 0, 0), 0);
    outer->addWidget(scroll.area);
    QWidget* content = scroll.content;
    QVBoxLayout* list = scroll.column;

    banner_ = new AnnouncementBanner(content);
    banner_->hide();
    auto* bannerRow = new QHBoxLayout;
    bannerRow->setContentsMargins(16, 0, 16, 12);
    bannerRow->addWidget(banner_);
    list->addLayout(bannerRow);
    connect(banner_, &QAbstractButton::clicked, this,
            [this] { push(route_paths::kAnnouncements); });

    actions_ = new QWidget(content);
    actions_->setObjectName(QStringLiteral("meetings_actions"));
    auto* actionRow = new QHBoxLayout(actions_);
    actionRow->setContentsMargins(16, 0, 16, 0);
    actionRow->setSpacing(12);
    auto* newMeeting = new ActionCard(ui::Glyph::VideoCall, QStringLiteral("New meeting"),
                                      QStringLiteral("Start now or schedule"), actions_);
    newMeeting->setObjectName(QStringLiteral("action_new_meeting"));
    auto* library = new ActionCard(ui::Glyph::VideoLibrary, QStringLiteral("Meeting Library"),
                                   QStringLiteral("Published videos"), actions_);
    library->setObjectName(QStringLiteral("action_library"));
    actionRow->addWidget(newMeeting);
    actionRow->addWidget(library);
    connect(newMeeting, &QAbstractButton::clicked, this,
            [this] { push(route_paths::kScheduleMeeting); });
    connect(library, &QAbstractButton::clicked, this, [this] { push(route_paths::kPastSessions); });
    list->addWidget(actions_);

    eventsHeader_ = sectionHeader(QStringLiteral("Upcoming events"), content);
    eventsHeader_->hide();
    list->addWidget(eventsHeader_);
    // Event cards draw their frame at their very edge, so the column supplies the 16 px at the
    // sides.
    list->addWidget(column(content, &events_, 16));
    events_->setSpacing(10);

    spinner_ = centredSpinner(content);
    spinner_->setMinimumHeight(120);
    list->addWidget(spinner_);
    emptyHint_ = new EmptyState({ui::Glyph::Event, std::nullopt, false, 48}, content);
    emptyHint_->setObjectName(QStringLiteral("meetings_empty"));
    emptyHint_->setTexts(
        QStringLiteral("No meetings yet"),
        QStringLiteral("Start an instant meeting or schedule one, then share the link."));
    emptyHint_->setMinimumHeight(220);
    emptyHint_->hide();
    list->addWidget(emptyHint_);

    upcomingHeader_ = sectionHeader(QStringLiteral("Upcoming"), content);
    upcomingHeader_->hide();
    list->addWidget(upcomingHeader_);
    // No side margins here or for the past meetings: a tile insets its own content by 16 px, and
    // its pressed fill runs across the full width.
    list->addWidget(column(content, &upcoming_));

    // The heading and its button share one widget, so that layoutMeetings shows or hides them
    // together.
    pastHeader_ = new QWidget(content);
    pastHeader_->setObjectName(QStringLiteral("past_header"));
    auto* pastRow = new QHBoxLayout(pastHeader_);
    pastRow->setContentsMargins(0, 0, 12, 0);
    pastRow->addWidget(sectionHeader(QStringLiteral("Past"), pastHeader_));
    pastRow->addStretch(1);
    auto* clear = new ui::Button(QStringLiteral("Clear all"), ui::Button::Kind::Text, pastHeader_);
    clear->setObjectName(QStringLiteral("clear_all"));
    pastRow->addWidget(clear);
    // A slot cannot wait for a coroutine, so the task is left to run on its own.
    connect(clear, &QAbstractButton::clicked, this,
            [this] { base::runDetached(clearAll(), QStringLiteral("[meetings] clear all ")); });
    pastHeader_->hide();
    list->addWidget(pastHeader_);
    list->addWidget(column(content, &past_));
    // Room under the last row for the floating button, so that it covers no meeting.
    bottomSpace_ = new QWidget(content);
    bottomSpace_->setFixedHeight(kBottomInset);
    list->addWidget(bottomSpace_);
    // Takes up spare height, so that a short list stays at the top.
    list->addStretch(1);

    connect(state_, &MeetingsTabState::announcementsChanged, this, &MeetingsTab::syncAnnouncements);
    connect(state_, &MeetingsTabState::eventsChanged, this, &MeetingsTab::syncEvents);
    connect(state_, &MeetingsTabState::meetingsChanged, this, &MeetingsTab::layoutMeetings);
    // Started last, so that even a change signalled during the call finds the widgets built and
    // the slots connected.
    state_->start();
}

// A negative inset counts as 0.
void MeetingsTab::setBottomInset(int pixels) {
    bottomSpace_->setFixedHeight(std::max(0, pixels));
}

int MeetingsTab::bottomInset() const {
    // setFixedHeight sets the minimum at once, while height() may lag behind until the layout has
    // run.
    return bottomSpace_->minimumHeight();
}

void MeetingsTab::syncAnnouncements() {
    const QList<FsAnnouncement>& announcements = state_->announcements();
    banner_->setVisible(!announcements.isEmpty());
    // first() needs a list that is not empty. Without announcements the hidden banner just keeps
    // its last contents.
    if (!announcements.isEmpty()) banner_->setAnnouncement(announcements.first());
}

void MeetingsTab::syncEvents() {
    const QList<FsEvent>& events = state_->events();
    // An event has no id of its own in the record; the few cards are made anew.
    for (EventCard* card : eventCards_) {
        events_->removeWidget(card);
        // Deleted later, not at once, so that a card whose click is still being handled is not
        // destroyed under it.
        card->deleteLater();
    }
    eventCards_.clear();
    for (const FsEvent& event : events) {
        auto* card = new EventCard(event, events_->parentWidget());
        // The handler holds its own copy of the event, which stays valid when the state's list
        // changes, and passes the whole record on to the event page.
        connect(card, &QAbstractButton::clicked, this,
                [this, event] { push(route_paths::kEvent, QVariant::fromValue(event)); });
        events_->addWidget(card);
        eventCards_.append(card);
    }
    eventsHeader_->setVisible(!events.isEmpty());
}

// Returns the tile kept for this id or makes one. A new tile has no contents and no place in a
// layout yet; layoutMeetings gives it both. Its first parent does not tie it to the upcoming
// column, since inserting it into a layout moves it to that layout's widget.
MeetingTile* MeetingsTab::tileFor(const FsMeeting& meeting) {
    if (MeetingTile* tile = tiles_.value(meeting.id)) return tile;
    auto* tile = new MeetingTile(upcoming_->parentWidget());
    tile->setObjectName(QStringLiteral("meeting_tile"));
    const QString id = meeting.id;
    connect(tile, &QAbstractButton::clicked, this, [this, id] { openMeeting(id); });
    // Sharing and the menu read the meeting from the tile when clicked, so they act on the record
    // last set. Opening needs only the id, which never changes for a tile.
    connect(tile, &MeetingTile::shareRequested, this, [this, tile] {
        base::runDetached(share(tile->meeting()), QStringLiteral("[meetings] share "));
    });
    connect(tile, &MeetingTile::moreRequested, this, [this, tile] { showMenu(tile); });
    tiles_.insert(id, tile);
    return tile;
}

void MeetingsTab::layoutMeetings() {
    // Read once, so that the split and the texts of all the tiles rest on the same moment.
    const base::DateTime now = base::Clock::instance().now();
    const std::optional<QString> me = state_->currentUid();
    const QList<FsMeeting>& meetings = state_->meetings();
    const MeetingTexts::Split split = MeetingTexts::split(meetings, now);
    QSet<QString> ids;
    for (const FsMeeting& m : meetings) ids.insert(m.id);
    // Tiles whose meeting has gone are removed before the placing, which compares positions and
    // would be thrown off by them. erase returns the next entry, so the loop steps on by itself
    // only for a tile that stays.
    for (auto it = tiles_.begin(); it != tiles_.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        // The tile may stand in either column; removing it from a layout that does not hold it
        // does nothing.
        upcoming_->removeWidget(it.value());
        past_->removeWidget(it.value());
        it.value()->deleteLater();
        it = tiles_.erase(it);
    }
    // After step i the first i + 1 places of the column are final. If it holds B, C and A, B, C
    // are to be shown, the new A is inserted at 0, and B and C are then already at 1 and 2 and are
    // not touched. Tiles thus stay the same widgets across updates.
    const auto place = [&](QVBoxLayout* into, QVBoxLayout* other, const QList<FsMeeting>& shown) {
        for (int i = 0; i < shown.size(); ++i) {
            MeetingTile* tile = tileFor(shown[i]);
            tile->setMeeting(shown[i], me, now);
            if (other->indexOf(tile) >= 0) other->removeWidget(tile);
            if (into->indexOf(tile) != i) {
                into->removeWidget(tile);
                into->insertWidget(i, tile);
            }
            tile->show();
        }
    };
    place(upcoming_, past_, split.upcoming);
    // A tile that has just become past still stands in the upcoming column during the first call,
    // pushed behind those shown there. This second call takes it out.
    place(past_, upcoming_, split.past);
    // Kept for clearAll, which works on the meetings listed here and makes no new split.
    shownPast_ = split.past;
    const MeetingsView view = meetingsView();
    spinner_->setVisible(view == MeetingsView::Waiting);
    emptyHint_->setVisible(view == MeetingsView::Empty);
    upcomingHeader_->setVisible(!split.upcoming.isEmpty());
    pastHeader_->setVisible(!split.past.isEmpty());
}

QList<EventCard*> MeetingsTab::eventCards() const {
    return eventCards_;
}

// Read from the layout, so the order is that on the screen. Entries that are not meeting tiles are
// skipped.
QList<MeetingTile*> MeetingsTab::upcomingTiles() const {
    QList<MeetingTile*> out;
    for (int i = 0; i < upcoming_->count(); ++i) {
        if (auto* tile = qobject_cast<MeetingTile*>(upcoming_->itemAt(i)->widget()))
            out.append(tile);
    }
    return out;
}

QList<MeetingTile*> MeetingsTab::pastTiles() const {
    QList<MeetingTile*> out;
    for (int i = 0; i < past_->count(); ++i) {
        if (auto* tile = qobject_cast<MeetingTile*>(past_->itemAt(i)->widget())) out.append(tile);
    }
    return out;
}

// A handler in onSelect_ takes the place of navigation: when one is set, the join page is not
// opened.
void MeetingsTab::openMeeting(const QString& meetingId) {
    if (onSelect_) {
        onSelect_(meetingId);
        return;
    }
    push(route_paths::meetingJoin(meetingId));
}

// The meeting is taken by value, as in the coroutines below: a reference could dangle once the
// coroutine is suspended and its caller has returned.
QCoro::Task<> MeetingsTab::share(FsMeeting meeting) {
    QPointer<MeetingsTab> self(this);
    const QString said = co_await MeetingsTabState::share(meeting);
    if (self) showSnack(said);
}

void MeetingsTab::showMenu(MeetingTile* tile) {
    // A copy, so that the entries act on the meeting the menu was opened for even if the tile is
    // updated meanwhile.
    const FsMeeting meeting = tile->meeting();
    const base::DateTime now = base::Clock::instance().now();
    const bool cancel = MeetingTexts::offersCancel(meeting, state_->currentUid());
    const bool remove = MeetingTexts::offersRemove(meeting, now);
    // An empty menu is not opened.
    if (!cancel && !remove) return;
    if (menu_) menu_->deleteLater();
    menu_ = new QMenu(this);
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    if (cancel) {
        QAction* action =
            menu_->addAction(ui::Glyphs::icon(ui::Glyph::EventBusy, ui::Style::current().danger),
                             QStringLiteral("Cancel meeting"));
        action->setData(QStringLiteral("cancel"));
        connect(action, &QAction::triggered, this, [this, meeting] {
            base::runDetached(confirmCancel(meeting), QStringLiteral("[meetings] cancel "));
        });
    }
    if (remove) {
        QAction* action = menu_->addAction(
            ui::Glyphs::icon(ui::Glyph::Delete, ui::Style::secondaryText(palette())),
            QStringLiteral("Remove from my history"));
        action->setData(QStringLiteral("remove"));
        connect(action, &QAction::triggered, this, [this, meeting] {
            base::runDetached(confirmRemove(meeting), QStringLiteral("[meetings] remove "));
        });
    }
    ui::IconButton* anchor = tile->moreButton();
    // popup returns at once and the menu opens at the button's lower left corner. The choice comes
    // later, through the handlers above.
    menu_->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

QCoro::Task<> MeetingsTab::confirmRemove(FsMeeting meeting) {
    QPointer<MeetingsTab> self(this);
    const bool confirmed = co_await ui::Dialog::confirm(
        this, QStringLiteral("Remove from your history?"), MeetingTexts::removeText(meeting),
        QStringLiteral("Remove"), ui::DialogButton::Kind::Filled);
    if (!self || !confirmed) co_return;
    const QString said = co_await MeetingsTabState::removeFromHistory(meeting);
    // The removal does not depend on the tab. If the tab goes away meanwhile, only the message is
    // dropped.
    if (self) showSnack(said);
}

QCoro::Task<> MeetingsTab::clearAll() {
    QPointer<MeetingsTab> self(this);
    // Copied before the question, so that the number named in the dialog is the number cleared. If
    // 3 meetings are listed and a fourth ends while the dialog is open, only the 3 are cleared.
    const QList<FsMeeting> past = shownPast_;
    if (past.isEmpty()) co_return;
    const bool confirmed = co_await ui::Dialog::confirm(
        this, QStringLiteral("Clear past meetings?"), MeetingTexts::clearAllText(int(past.size())),
        QStringLiteral("Clear"), ui::DialogButton::Kind::Filled);
    if (!self || !confirmed) co_return;
    co_await MeetingsTabState::clear(past);
}

QCoro::Task<> MeetingsTab::confirmCancel(FsMeeting meeting) {
    QPointer<MeetingsTab> self(this);
    const std::optional<CancelChoice> choice =
        co_await CancelMeetingSheet::ask(this, meeting, state_->chats());
    // Without a choice from the sheet nothing is cancelled.
    if (!self || !choice) co_return;
    co_await cancelWith(meeting, *choice);
}

// The part after the sheet: it takes a ready choice and asks nothing. The choice supplies the
// reason and the group, and the text that comes back is shown if the tab is still there.
QCoro::Task<> MeetingsTab::cancelWith(FsMeeting meeting, CancelChoice choice) {
    QPointer<MeetingsTab> self(this);
    const QString said = co_await MeetingsTabState::cancel(meeting, choice.reason, choice.group);
    if (self) showSnack(said);
}

void MeetingsTab::showSnack(const QString& text) {
    // An empty text means there is nothing to tell, and no message appears.
    if (!text.isEmpty()) ui::SnackBarHost::of(this).showMessage(text);
}

void MeetingsTab::push(const QString& location, const QVariant& extra) {
    // The navigator is looked up from the tab at each call, so the tab has to stand below one when
    // a page is opened.
    ui::Navigator::require(this).push(location, extra);
}
