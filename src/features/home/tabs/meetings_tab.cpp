#include "features/home/tabs/meetings_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "backend/deployment.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/errors.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/events_repo.h"
#include "core/firestore/meetings_repo.h"
#include "core/navigation/route_paths.h"
#include "features/home/home_services.h"
#include "features/home/tabs/empty_state.h"
#include "features/home/tabs/meeting_texts.h"
#include "features/home/tabs/meeting_tile.h"
#include "features/home/tabs/meetings_cards.h"
#include "features/home/tabs/row_painting.h"
#include "platform/clipboard.h"
#include "platform/share_sheet.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/glyphs.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"

namespace {

// The floating button (56 px) and its margins of 16 px above and below.
constexpr int kBottomInset = 56 + 2 * 16;

QWidget* column(QWidget* parent, QVBoxLayout** layout, int margins = 0) {
    auto* w = new QWidget(parent);
    *layout = new QVBoxLayout(w);
    (*layout)->setContentsMargins(margins, 0, margins, 0);
    (*layout)->setSpacing(0);
    return w;
}

}  // namespace

MeetingsTab::MeetingsTab(QWidget* parent) : QWidget(parent), services_(HomeServices::instance()) {
    setObjectName(QStringLiteral("meetings_tab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 12, 0, 0);
    list->setSpacing(0);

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
    list->addWidget(column(content, &upcoming_));

    pastHeader_ = new QWidget(content);
    pastHeader_->setObjectName(QStringLiteral("past_header"));
    auto* pastRow = new QHBoxLayout(pastHeader_);
    pastRow->setContentsMargins(0, 0, 12, 0);
    pastRow->addWidget(sectionHeader(QStringLiteral("Past"), pastHeader_));
    pastRow->addStretch(1);
    auto* clear = new ui::Button(QStringLiteral("Clear all"), ui::Button::Kind::Text, pastHeader_);
    clear->setObjectName(QStringLiteral("clear_all"));
    pastRow->addWidget(clear);
    connect(clear, &QAbstractButton::clicked, this,
            [this] { base::runDetached(clearAll(), QStringLiteral("[meetings] clear all ")); });
    pastHeader_->hide();
    list->addWidget(pastHeader_);
    list->addWidget(column(content, &past_));
    // Room under the last row for the floating button, so that it covers no meeting.
    bottomSpace_ = new QWidget(content);
    bottomSpace_->setFixedHeight(kBottomInset);
    list->addWidget(bottomSpace_);
    list->addStretch(1);
    scroll->setWidget(content);

    // Stream errors are not shown: the banner and events show nothing, the meetings the hint.
    announcementsSub_ = EventsRepo::instance().watchAnnouncements().listen(
        [this](const QList<FsAnnouncement>& a) { onAnnouncements(a); },
        [this](std::exception_ptr) { onAnnouncements({}); });
    eventsSub_ = EventsRepo::instance().watchUpcomingEvents().listen(
        [this](const QList<FsEvent>& e) { onEvents(e); },
        [this](std::exception_ptr) { onEvents({}); });
    meetingsSub_ = MeetingsRepo::instance().watchUpcoming().listen(
        [this](const QList<FsMeeting>& m) { onMeetings(m); },
        [this](std::exception_ptr) { onMeetings({}); });
}

void MeetingsTab::setBottomInset(int pixels) {
    bottomSpace_->setFixedHeight(std::max(0, pixels));
}

int MeetingsTab::bottomInset() const {
    return bottomSpace_->minimumHeight();
}

void MeetingsTab::onAnnouncements(const QList<FsAnnouncement>& announcements) {
    banner_->setVisible(!announcements.isEmpty());
    if (!announcements.isEmpty()) banner_->setAnnouncement(announcements.first());
}

void MeetingsTab::onEvents(const QList<FsEvent>& events) {
    // An event has no id of its own in the record; the few cards are made anew.
    for (EventCard* card : eventCards_) {
        events_->removeWidget(card);
        card->deleteLater();
    }
    eventCards_.clear();
    for (const FsEvent& event : events) {
        auto* card = new EventCard(event, events_->parentWidget());
        connect(card, &QAbstractButton::clicked, this,
                [this, event] { push(route_paths::kEvent, QVariant::fromValue(event)); });
        events_->addWidget(card);
        eventCards_.append(card);
    }
    eventsHeader_->setVisible(!events.isEmpty());
}

void MeetingsTab::onMeetings(const QList<FsMeeting>& meetings) {
    meetingsDelivered_ = true;
    meetings_ = meetings;
    layoutMeetings();
}

MeetingsTab::MeetingsView MeetingsTab::meetingsView() const {
    if (!meetingsDelivered_) return MeetingsView::Waiting;
    return meetings_.isEmpty() ? MeetingsView::Empty : MeetingsView::List;
}

MeetingTile* MeetingsTab::tileFor(const FsMeeting& meeting) {
    if (MeetingTile* tile = tiles_.value(meeting.id)) return tile;
    auto* tile = new MeetingTile(upcoming_->parentWidget());
    tile->setObjectName(QStringLiteral("meeting_tile"));
    const QString id = meeting.id;
    connect(tile, &QAbstractButton::clicked, this, [this, id] { openMeeting(id); });
    connect(tile, &MeetingTile::shareRequested, this, [this, tile] {
        base::runDetached(share(tile->meeting()), QStringLiteral("[meetings] share "));
    });
    connect(tile, &MeetingTile::moreRequested, this, [this, tile] { showMenu(tile); });
    tiles_.insert(id, tile);
    return tile;
}

void MeetingsTab::layoutMeetings() {
    const base::DateTime now = base::Clock::instance().now();
    const std::optional<QString> me = services_.currentUid();
    const MeetingTexts::Split split = MeetingTexts::split(meetings_, now);
    QSet<QString> ids;
    for (const FsMeeting& m : meetings_) ids.insert(m.id);
    for (auto it = tiles_.begin(); it != tiles_.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        upcoming_->removeWidget(it.value());
        past_->removeWidget(it.value());
        it.value()->deleteLater();
        it = tiles_.erase(it);
    }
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
    place(past_, upcoming_, split.past);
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

void MeetingsTab::openMeeting(const QString& meetingId) {
    if (onSelect_) {
        onSelect_(meetingId);
        return;
    }
    push(route_paths::meetingJoin(meetingId));
}

QCoro::Task<> MeetingsTab::share(FsMeeting meeting) {
    QPointer<MeetingsTab> self(this);
    const base::DateTime now = base::Clock::instance().now();
    const QString link =
        MeetingTexts::link(backend::Deployment::instance().webClientUrl(), meeting.id);
    bool shared = false;
    try {
        const platform::ShareOutcome outcome = co_await platform::ShareSheet::instance().shareText(
            MeetingTexts::shareText(meeting, link, now), meeting.title);
        // A desktop without a share sheet only copied the text: the link alone is more use.
        shared = outcome == platform::ShareOutcome::shared;
    } catch (const std::exception&) {
        shared = false;
    }
    if (shared) co_return;
    try {
        co_await platform::Clipboard::instance().setText(link);
    } catch (const std::exception& e) {
        if (self) showSnack(QStringLiteral("Couldn't copy the link: ") + base::errorText(e));
        co_return;
    }
    if (self) showSnack(QStringLiteral("Link copied to clipboard"));
}

void MeetingsTab::showMenu(MeetingTile* tile) {
    const FsMeeting meeting = tile->meeting();
    const base::DateTime now = base::Clock::instance().now();
    const bool cancel = MeetingTexts::offersCancel(meeting, services_.currentUid());
    const bool remove = MeetingTexts::offersRemove(meeting, now);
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
    menu_->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

QCoro::Task<> MeetingsTab::confirmRemove(FsMeeting meeting) {
    QPointer<MeetingsTab> self(this);
    const bool confirmed = co_await ui::Dialog::confirm(
        this, QStringLiteral("Remove from your history?"), MeetingTexts::removeText(meeting),
        QStringLiteral("Remove"), ui::DialogButton::Kind::Filled);
    if (!self || !confirmed) co_return;
    try {
        co_await MeetingsRepo::instance().hideForMe(meeting.id);
    } catch (const std::exception& e) {
        if (self) showSnack(QStringLiteral("Couldn't remove: ") + base::errorText(e));
        co_return;
    }
    if (self) showSnack(QStringLiteral("Removed from your history."));
}

QCoro::Task<> MeetingsTab::clearAll() {
    QPointer<MeetingsTab> self(this);
    const QList<FsMeeting> past = shownPast_;
    if (past.isEmpty()) co_return;
    const bool confirmed = co_await ui::Dialog::confirm(
        this, QStringLiteral("Clear past meetings?"), MeetingTexts::clearAllText(int(past.size())),
        QStringLiteral("Clear"), ui::DialogButton::Kind::Filled);
    if (!self || !confirmed) co_return;
    MeetingsRepo* repo = &MeetingsRepo::instance();
    for (const FsMeeting& m : past) {
        try {
            co_await repo->hideForMe(m.id);
        } catch (const std::exception&) {
            // that one stays in the list; the next is tried
        }
    }
}

QCoro::Task<> MeetingsTab::confirmCancel(FsMeeting meeting) {
    QPointer<MeetingsTab> self(this);
    const std::optional<CancelChoice> choice = co_await CancelMeetingSheet::ask(this, meeting);
    if (!self || !choice) co_return;
    co_await cancelWith(meeting, *choice);
}

QCoro::Task<> MeetingsTab::cancelWith(FsMeeting meeting, CancelChoice choice) {
    QPointer<MeetingsTab> self(this);
    const QString reason = choice.reason.trimmed();
    try {
        co_await MeetingsRepo::instance().cancel(
            meeting.id, reason.isEmpty() ? std::nullopt : std::optional<QString>(reason));
    } catch (const std::exception& e) {
        if (self) showSnack(QStringLiteral("Couldn't cancel: ") + base::errorText(e));
        co_return;
    }
    std::optional<QString> groupTitle;
    if (choice.group) {
        groupTitle = CancelMeetingSheet::groupTitle(*choice.group);
        try {
            co_await ChatsRepo::instance().sendText(choice.group->id,
                                                    MeetingTexts::cancelPost(meeting, reason));
        } catch (const std::exception& e) {
            if (self)
                showSnack(QStringLiteral("Cancelled, but chat post failed: ") + base::errorText(e));
            co_return;
        }
    }
    if (self) showSnack(MeetingTexts::cancelDoneText(groupTitle));
}

void MeetingsTab::showSnack(const QString& text) {
    ui::SnackBarHost::of(this).showMessage(text);
}

void MeetingsTab::push(const QString& location, const QVariant& extra) {
    ui::Navigator::require(this).push(location, extra);
}
