// The calls, status and meetings tabs against the embedded backend: their lists, empty states
// and the operations behind their buttons, menus and sheets.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>

#include "backend/firestore.h"
#include "core/firestore/calls_repo.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/meetings_repo.h"
#include "core/firestore/statuses_repo.h"
#include "features/home/home_screen.h"
#include "features/home/list_entry_button.h"
#include "features/home/tabs/call_texts.h"
#include "features/home/tabs/calls_tab.h"
#include "features/home/tabs/empty_state.h"
#include "features/home/tabs/inset_list_view.h"
#include "features/home/tabs/meeting_tile.h"
#include "features/home/tabs/meetings_cards.h"
#include "features/home/tabs/meetings_tab.h"
#include "features/home/tabs/status_row.h"
#include "features/home/tabs/status_tab.h"
#include "features/home_support.h"
#include "features/room/start_call_screen.h"
#include "features/room/start_call_screen_state.h"
#include "features/status/status_compose_screen.h"
#include "features/status/status_viewer_screen.h"
#include "features/status/status_viewer_state.h"
#include "testing/wait.h"
#include "ui/dialog.h"
#include "ui/navigator.h"
#include "ui/snack_bar.h"
#include "ui/snack_bar_host.h"

namespace {

using home_testing::HomeTest;
using testing_support::await;

using home_testing::screenOf;

// --- calls

class CallsTabTest : public HomeTest {
protected:
    // The tab is chosen by the query in the location. The result is null if the home screen did
    // not come up, which is why each test asserts on it before use.
    CallsTab* callsTab(QSize size = QSize(420, 760)) {
        HomeScreen* home = openHome(size, QStringLiteral("/home?tab=2"));
        return home ? home->callsTab() : nullptr;
    }
};

// Starts from an empty history, then lets Bob ring and me decline. The repository works for
// whichever member's environment is current, so each step runs in a block that opens that member's
// scope and closes it again.
TEST_F(CallsTabTest, NoCallsShowTheEmptyStateThenEachCallIsARow) {
    CallsTab* tab = callsTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitFor([&] { return tab->view() == CallsTab::View::Empty; }));
    EXPECT_EQ(tab->emptyState()->title(), QStringLiteral("No calls yet"));

    // Declared outside the blocks because the id from Bob's ring is what my rejection needs.
    FsCall rung;
    {
        auto s = bob().scope();
        rung = await(CallsRepo::instance().ring(me, CallType::Video));
    }
    {
        auto s = t.scope();
        await(CallsRepo::instance().reject(rung.callId));
    }
    // The tab learns of the call through its own listener, so the change of view is waited for and
    // not expected at once.
    ASSERT_TRUE(waitFor([&] { return tab->view() == CallsTab::View::List; }));
    ASSERT_EQ(tab->model().rowCount(), 1);
    // The title gets its own wait: the row can be in the model before the peer's name has been
    // resolved.
    ASSERT_TRUE(waitFor([&] { return tab->rowTitle(0) == QStringLiteral("+15550000002"); }));
    // I declined it: it reads as declined here, and as declined in Bob's log.
    const FsCall shown = tab->model().rowAt(0);
    EXPECT_EQ(CallTexts::direction(shown, me), CallTexts::Direction::Declined);
    EXPECT_EQ(CallTexts::direction(shown, bobUid()), CallTexts::Direction::Outgoing);
    EXPECT_EQ(CallTexts::outcome(shown), CallTexts::Outcome::Declined);

    // A known phone-book name wins.
    sources->known.insert(QStringLiteral("+15550000002"));
    EXPECT_EQ(tab->rowTitle(0), QStringLiteral("+15550000002"));
}

// Walks one call through the clock: 4 s of ringing, 2 s until the rooms connect, 65 s of talk. The
// length is counted from the connection, so it reads 1 min 5 sec and not 67 or 71 s. The call
// began 71 s ago, which gives "1m ago"; counted from its end it would read "now".
TEST_F(CallsTabTest, AnAnsweredCallShowsHowLongItLastedOnBothSides) {
    FsCall rung;
    {
        auto s = bob().scope();
        rung = await(CallsRepo::instance().ring(me, CallType::Audio));
    }
    t.advance(base::Millis(4000));  // four seconds of ringing do not count
    {
        auto s = t.scope();
        await(CallsRepo::instance().answer(rung.callId));
    }
    t.advance(base::Millis(2000));  // nor the rooms starting
    {
        auto s = bob().scope();
        await(CallsRepo::instance().markConnected(rung.callId));
    }
    {
        auto s = t.scope();
        await(CallsRepo::instance().markConnected(rung.callId));  // stamped once
    }
    t.advance(base::Millis(65000));
    {
        auto s = bob().scope();
        await(CallsRepo::instance().end(rung.callId));
    }
    CallsTab* tab = callsTab();
    ASSERT_NE(tab, nullptr);
    // The count is tested first, so rowAt(0) is not reached on an empty model. The end time is
    // part of the condition because a row may first arrive in an earlier state of the call.
    ASSERT_TRUE(waitFor(
        [&] { return tab->model().rowCount() == 1 && tab->model().rowAt(0).endedAt.has_value(); }));
    const FsCall row = tab->model().rowAt(0);
    const base::DateTime now = base::Clock::instance().now();
    EXPECT_EQ(CallTexts::directSubtitle(row, me, now),
              QStringLiteral("Incoming · 1 min 5 sec · 1m ago"));
    EXPECT_EQ(CallTexts::directSubtitle(row, bobUid(), now),
              QStringLiteral("Outgoing · 1 min 5 sec · 1m ago"));
}

// Deletes through the tab as Alice, then reads the history again as Bob, to show that the call is
// hidden for one member and not removed from the store.
TEST_F(CallsTabTest, DeletingHidesTheCallOnlyForMe) {
    FsCall rung;
    {
        auto s = bob().scope();
        rung = await(CallsRepo::instance().ring(me, CallType::Audio));
        await(CallsRepo::instance().end(rung.callId));
    }
    CallsTab* tab = callsTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitFor([&] { return tab->model().rowCount() == 1; }));
    {
        auto s = t.scope();
        await(tab->deleteFromHistory(tab->model().rowAt(0)));
    }
    EXPECT_EQ(snackText(), QStringLiteral("Call deleted from history"));
    ASSERT_TRUE(waitFor([&] { return tab->view() == CallsTab::View::Empty; }));

    // This scope stays open to the end of the test, since the listener below must belong to Bob.
    // Locals go in reverse order, so the subscription ends before the count it writes to and
    // before the scope.
    auto s = bob().scope();
    // Empty until the first delivery, which tells "nothing heard yet" from "heard, and the list is
    // empty".
    std::optional<int> bobCount;
    base::Subscription sub = CallsRepo::instance().watchMyCallHistory().listen(
        [&](const QList<FsCall>& calls) { bobCount = int(calls.size()); });
    ASSERT_TRUE(waitFor([&] { return bobCount.has_value(); }));
    EXPECT_EQ(bobCount, 1);
}

// Covers both layouts with one tab object: first the narrow one, where calling back opens the room
// over the home screen, then the wide one, where a tap fills the detail pane.
TEST_F(CallsTabTest, CallingBackRingsTheSameKindAndOpensTheCallRoom) {
    {
        auto s = bob().scope();
        const FsCall rung = await(CallsRepo::instance().ring(me, CallType::Video));
        await(CallsRepo::instance().end(rung.callId));
    }
    CallsTab* tab = callsTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitFor([&] { return tab->model().rowCount() == 1; }));
    // In the narrow layout a tap does nothing.
    tab->tapRow(0);
    settle();
    // A single entry means the tap pushed nothing. The pattern is the route's, without the query
    // that chose the tab.
    EXPECT_EQ(patterns(), QStringList{QStringLiteral("/home")});
    t.advance(base::Millis(60000));  // the new call is the newest row
    {
        auto s = t.scope();
        await(tab->callBack(tab->model().rowAt(0), QStringLiteral("Bob")));
    }
    settle();
    // The room must come up as the top page with what the row knew: the name passed in, the video
    // kind of the old call and the id of the new one.
    auto* room = qobject_cast<StartCallScreen*>(nav->topPage());
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->state().session().args().peerName, QStringLiteral("Bob"));
    EXPECT_TRUE(room->state().session().args().isVideo);
    EXPECT_FALSE(room->state().session().args().callId.isEmpty());
    ASSERT_TRUE(waitFor([&] { return tab->model().rowCount() == 2; }));
    // Calling back added a second call with me as its caller, and it sorts above Bob's.
    EXPECT_EQ(tab->model().rowAt(0).callerId, me);

    // Wide: a tap shows the peer beside the list.
    nav->pop();
    // Popping the room brings back the same home screen, so `tab` is still valid, and the wider
    // size switches it to the layout with a detail pane.
    nav->resize(QSize(1000, 700));
    settle();
    auto* home = qobject_cast<HomeScreen*>(nav->topPage());
    // Row 1 is Bob's original call, pushed down by the new one.
    tab->tapRow(1);
    settle();
    EXPECT_EQ(home->state().selectedCallPeer(), bobUid());
    EXPECT_EQ(screenOf(home->detailContent()), QStringLiteral("PeerProfileScreen"));
}

// --- status

class StatusTabTest : public HomeTest {
protected:
    StatusTab* statusTab() {
        HomeScreen* home = openHome(QSize(420, 760), QStringLiteral("/home?tab=1"));
        return home ? home->statusTab() : nullptr;
    }
    // The clock moves a minute before each post so that stories get distinct, rising creation
    // times. Without it, tests on their order or age would have nothing to sort by.
    FsStatus postAs(testing_support::TestEnvironment& who, const QString& text) {
        t.advance(base::Millis(60000));
        auto s = who.scope();
        return await(StatusesRepo::instance().postText(0xFF007061u, text));
    }
};

// With no stories at all, my own row has no ring and the hint stands in for the heading. The tap
// then has to open the composer as a fullscreen dialog.
TEST_F(StatusTabTest, WithoutStoriesMyStatusInvitesAndTheHintShows) {
    StatusTab* tab = statusTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitFor([&] { return tab->view() == StatusTab::View::List; }));
    EXPECT_EQ(tab->myStatus()->subtitle(), QStringLiteral("Tap to add status update"));
    EXPECT_FALSE(tab->myStatus()->ring().has_value());
    EXPECT_TRUE(tab->showsHint());
    EXPECT_FALSE(tab->showsRecentHeading());
    tab->tapMyStatus();
    settle();
    EXPECT_EQ(screenOf(nav->topPage()), QStringLiteral("StatusComposeScreen"));
    EXPECT_TRUE(nav->isFullscreenDialog(nav->topPage()));
    auto* compose = qobject_cast<StatusComposeScreen*>(nav->topPage());
    ASSERT_NE(compose, nullptr);

    // Back leaves without posting.
    QAbstractButton* back = nullptr;
    // The button is found by its accessible name, so this also depends on that name being set.
    for (QAbstractButton* b : compose->findChildren<QAbstractButton*>()) {
        if (b->accessibleName() == QStringLiteral("Back")) back = b;
    }
    ASSERT_NE(back, nullptr);
    back->click();
    settle();
    EXPECT_NE(screenOf(nav->topPage()), QStringLiteral("StatusComposeScreen"));
}

TEST_F(StatusTabTest, AuthorsAreRowsRingedUntilISawEveryStory) {
    bob();
    sources->known.insert(QStringLiteral("+15550000002"));
    postAs(t, QStringLiteral("mine"));
    const FsStatus first = postAs(bob(), QStringLiteral("one"));
    const FsStatus second = postAs(bob(), QStringLiteral("two"));
    // The newest story decides the row's age: 90 s is one whole minute, so the subtitle reads "1
    // min ago". The older story is 150 s old by then.
    t.advance(base::Millis(90000));  // Bob's newest story is 90 seconds old

    StatusTab* tab = statusTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitFor([&] { return tab->authorRows().size() == 1; }));
    EXPECT_EQ(tab->myStatus()->subtitle(), QStringLiteral("1 update · tap to add more"));
    EXPECT_TRUE(tab->myStatus()->ring().has_value());
    EXPECT_TRUE(tab->showsRecentHeading());
    EXPECT_FALSE(tab->showsHint());
    StatusRow* row = tab->authorRows().first();
    ASSERT_TRUE(waitFor([&] { return row->title() == QStringLiteral("Bob Lee"); }));
    EXPECT_EQ(row->subtitle(), QStringLiteral("1 min ago"));
    // Copied before the stories are marked, because the same row changes its ring afterwards and
    // the old colour is what it is compared with.
    const QColor accent = *row->ring();

    {
        auto s = t.scope();
        await(StatusesRepo::instance().markViewed(first.id));
        await(StatusesRepo::instance().markViewed(second.id));
    }
    // Both stories have been marked viewed, so the ring has to leave the accent colour. One story
    // left unseen would keep it.
    ASSERT_TRUE(waitFor([&] { return tab->authorRows().first()->ring() != accent; }));
    // Compares pointers: the update must reuse the row widget and not rebuild the list, or `row`
    // would dangle.
    EXPECT_EQ(tab->authorRows().first(), row);  // the row was kept

    tab->tapAuthor(bobUid());
    settle();
    auto* viewer = qobject_cast<StatusViewerScreen*>(nav->topPage());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->state().statuses().size(), 2);
    EXPECT_EQ(viewer->state().current().id, first.id);  // oldest first, from the first
    EXPECT_FALSE(viewer->state().amAuthor());
    viewer->state().close();  // closing pops the viewer, and only it
    settle();
    EXPECT_EQ(nav->topPage()->objectName(), QStringLiteral("home_screen"));
}

// --- meetings

class MeetingsTabTest : public HomeTest {
protected:
    MeetingsTab* meetingsTab() {
        HomeScreen* home = openHome(QSize(420, 760), QStringLiteral("/home?tab=3"));
        return home ? home->meetingsTab() : nullptr;
    }
    // A meeting without a start is an instant one. It is created as Alice, which makes her the
    // host.
    FsMeeting create(const QString& title, std::optional<base::DateTime> start) {
        auto s = t.scope();
        NewMeeting options;
        options.title = title;
        options.start = start;
        return await(MeetingsRepo::instance().create(options));
    }
    static QStringList titles(const QList<MeetingTile*>& tiles) {
        QStringList out;
        for (MeetingTile* tile : tiles) out.append(tile->meeting().title);
        return out;
    }
};

// The tab starts with an empty store: no banner and no event cards, but the row of actions is
// there already.
TEST_F(MeetingsTabTest, WithNothingPublishedTheTabStartsWithTheCardsAndTheHint) {
    MeetingsTab* tab = meetingsTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitFor([&] { return tab->meetingsView() == MeetingsTab::MeetingsView::Empty; }));
    EXPECT_FALSE(tab->banner()->isVisible());
    EXPECT_TRUE(tab->eventCards().isEmpty());
    EXPECT_TRUE(tab->actionRow()->isVisible());
}

TEST_F(MeetingsTabTest, AnnouncementsEventsAndMeetingsSplitIntoUpcomingAndPast) {
    {
        auto s = t.scope();
        const base::DateTime now = base::Clock::instance().now();
        // Announcements and events are written with admin access, as there is no member operation
        // for them here. The empty venue is deliberate input for the check on the card's text
        // further down.
        const backend::Fields announcement{
            {"title", "Welcome"}, {"body", "Hello all"}, {"createdAt", now}, {"active", true}};
        await(t.admin().doc("announcements/a1").set(announcement));
        const backend::Fields event{{"title", "Imaging day"},
                                    {"venue", ""},
                                    {"published", true},
                                    {"startsAt", now + base::Micros(qint64(86400) * 1000000)}};
        await(t.admin().doc("events/e1").set(event));
    }
    const base::DateTime now = base::Clock::instance().now();
    // Two hours ahead is upcoming and three hours back is past, as a meeting counts as upcoming
    // for one hour after its start. The one without a start is upcoming while it is not over.
    create(QStringLiteral("Later today"), now + base::Micros(qint64(2) * 3600 * 1000000));
    create(QStringLiteral("Instant"), std::nullopt);
    create(QStringLiteral("This morning"), now - base::Micros(qint64(3) * 3600 * 1000000));

    MeetingsTab* tab = meetingsTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(
        waitFor([&] { return tab->upcomingTiles().size() + tab->pastTiles().size() == 3; }));
    // The instant meeting has no start to sort by and takes its creation time, which lies before
    // "Later today".
    EXPECT_EQ(titles(tab->upcomingTiles()), (QStringList{"Instant", "Later today"}));
    EXPECT_EQ(titles(tab->pastTiles()), QStringList{"This morning"});
    EXPECT_EQ(tab->upcomingTiles().first()->subtitle(), QStringLiteral("Instant · live now"));
    EXPECT_TRUE(tab->upcomingTiles().first()->pillTexts().contains(QStringLiteral("HOST")));
    ASSERT_TRUE(waitFor([&] { return tab->banner()->isVisibleTo(tab); }));
    EXPECT_EQ(tab->banner()->announcement().title, QStringLiteral("Welcome"));
    ASSERT_TRUE(waitFor([&] { return tab->eventCards().size() == 1; }));
    EXPECT_FALSE(tab->eventCards().first()->showsAdvanceMessage());
    // An empty venue must not leave two separators in a row.
    EXPECT_FALSE(tab->eventCards().first()->whenText().contains(QStringLiteral(" · ·")));

    // A tap opens the lobby by its path in the narrow layout.
    tab->openMeeting(tab->pastTiles().first()->meeting().id);
    settle();
    EXPECT_EQ(screenOf(nav->topPage()), QStringLiteral("meeting_join_screen"));
}

// In both layouts the last meeting scrolls clear of the floating button, and a snack bar sits
// above the button (and the narrow layout's bottom bar) instead of over it.
TEST_F(MeetingsTabTest, TheFloatingButtonCoversNoMeetingAndNoSnackBarCoversIt) {
    const base::DateTime now = base::Clock::instance().now();
    // Starts from one to nine hours ahead keep all nine meetings upcoming, and nine tiles are
    // enough to overflow the tab at both sizes.
    for (int i = 0; i < 9; ++i)
        create(QStringLiteral("Rounds %1").arg(i),
               now + base::Micros(qint64(i + 1) * 3600 * 1000000));
    // The second pass reuses the navigator of the first and only resizes it, so whatever the first
    // pass leaves behind has to be cleared at the end of the loop.
    for (const QSize size : {QSize(420, 760), QSize(1100, 760)}) {
        SCOPED_TRACE(size.width());
        HomeScreen* home = openHome(size, QStringLiteral("/home?tab=3"));
        ASSERT_NE(home, nullptr);
        MeetingsTab* tab = home->meetingsTab();
        ASSERT_TRUE(waitFor([&] { return tab->upcomingTiles().size() == 9; }));
        settle();
        auto* scroll = tab->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        // Without something to scroll, the check on the last tile would pass for no reason.
        ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);  // the list is longer than the tab
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
        MeetingTile* last = tab->upcomingTiles().last();
        QWidget* fab = home->fab();
        ASSERT_TRUE(fab->isVisible());
        // Both edges are mapped into the home screen's coordinates. At the end of the scroll the
        // last tile's lower edge may touch the button's top but not pass it.
        const int lastBottom = last->mapTo(home, QPoint(0, last->height())).y();
        EXPECT_LE(lastBottom, fab->mapTo(home, QPoint(0, 0)).y());

        ui::SnackBarHost::of(home).showMessage(QStringLiteral("Link copied to clipboard"));
        ui::SnackBar* bar = ui::SnackBarHost::of(home).currentBar();
        ASSERT_NE(bar, nullptr);
        // Measured in the navigator, an ancestor of both widgets, which mapTo needs.
        EXPECT_LE(bar->mapTo(nav.get(), QPoint(0, bar->height())).y(),
                  fab->mapTo(nav.get(), QPoint(0, 0)).y());
        ui::SnackBarHost::of(home).clear();
        // The gap runs on the test's clock, so it is advanced, not slept through; otherwise the
        // second pass would find no bar.
        t.advance(ui::SnackBarHost::kGap);  // the next bar comes in after the gap
        settle();
    }
}

TEST_F(MeetingsTabTest, RemovingAndClearingHideMeetingsForMe) {
    const base::DateTime now = base::Clock::instance().now();
    // Five hours back puts it among the past meetings by time alone. Its status is untouched,
    // which is why the menu below still offers the cancelling.
    const FsMeeting past =
        create(QStringLiteral("Old case review"), now - base::Micros(qint64(5) * 3600 * 1000000));
    MeetingsTab* tab = meetingsTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitFor([&] { return tab->pastTiles().size() == 1; }));

    // The menu of a past meeting I host offers the removal (and, as it was never ended, the
    // cancelling); cancelling the dialog keeps it.
    tab->showMenu(tab->pastTiles().first());
    ASSERT_NE(tab->openMenu(), nullptr);
    QStringList entries;
    // The entries are compared by the actions' data, not by their captions.
    for (QAction* a : tab->openMenu()->actions()) entries.append(a->data().toString());
    EXPECT_EQ(entries, (QStringList{"cancel", "remove"}));
    tab->openMenu()->close();
    {
        auto s = t.scope();
        // The task is started but not awaited yet: it stops at its dialog, settle() lets that
        // dialog appear, and the answer lets the task finish. Awaiting first would wait for an
        // answer nobody gives.
        auto task = tab->confirmRemove(past);
        settle();
        answerDialog(0);
        await(std::move(task));
    }
    EXPECT_EQ(tab->pastTiles().size(), 1);

    {
        auto s = t.scope();
        auto task = tab->clearAll();
        settle();
        auto* dialog = qobject_cast<ui::Dialog*>(topOverlay());
        // Checked here as well because a failed ASSERT inside answerDialog would return only from
        // that helper, and the test would go on to the await.
        ASSERT_NE(dialog, nullptr);
        answerDialog(1);
        await(std::move(task));
    }
    ASSERT_TRUE(waitFor([&] { return tab->pastTiles().isEmpty(); }));
    EXPECT_EQ(tab->meetingsView(), MeetingsTab::MeetingsView::Empty);
}

// Follows one cancellation to each place it shows: the snack bar, the stored meeting, the group's
// last message and the tile, which moves to the past list although its start is still an hour
// away.
TEST_F(MeetingsTabTest, CancellingStoresTheReasonAndPostsInTheChosenGroup) {
    bob();
    QString group;
    {
        auto s = t.scope();
        group = await(ChatsRepo::instance().createGroup("Radiology", std::nullopt,
                                                        QStringList{bobUid()}, false, false, true))
                    .id;
    }
    const FsMeeting meeting =
        create(QStringLiteral("Journal club"),
               base::Clock::instance().now() + base::Micros(qint64(3600) * 1000000));
    MeetingsTab* tab = meetingsTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitFor([&] { return tab->upcomingTiles().size() == 1; }));
    tab->showMenu(tab->upcomingTiles().first());
    QStringList entries;
    for (QAction* a : tab->openMenu()->actions()) entries.append(a->data().toString());
    // Only the cancelling is offered, since an upcoming meeting cannot be removed from the list.
    EXPECT_EQ(entries, QStringList{"cancel"});
    tab->openMenu()->close();

    // Kept outside the block because the sheet at the end is given the same chat.
    std::optional<FsChat> chat;
    {
        auto s = t.scope();
        chat = await(ChatsRepo::instance().getChat(group));
        // As typed, spaces and all: a reason of the member's own, not a text of the program.
        await(tab->cancelWith(meeting, CancelChoice{QString::fromUtf8(" Postponed \n"), chat}));
    }
    EXPECT_EQ(snackText(), QStringLiteral("Meeting cancelled. Posted in Radiology."));
    {
        auto s = t.scope();
        const std::optional<FsMeeting> stored = await(MeetingsRepo::instance().get(meeting.id));
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->status, FsMeetingStatus::Cancelled);
        // Surrounding blanks are trimmed before storing: " Postponed \n" becomes "Postponed", and
        // the post in the group uses the trimmed text too.
        EXPECT_EQ(stored->cancelReason, QStringLiteral("Postponed"));
        const std::optional<FsChat> after = await(ChatsRepo::instance().getChat(group));
        EXPECT_EQ(after->lastMessageBody,
                  QStringLiteral("Meeting \"Journal club\" was cancelled.\nReason: Postponed"));
    }
    ASSERT_TRUE(waitFor([&] { return tab->pastTiles().size() == 1; }));
    EXPECT_EQ(tab->pastTiles().first()->subtitle(), QStringLiteral("Cancelled · Postponed"));

    // The sheet itself: a blank reason counts as none; "Keep meeting" ends nothing.
    CancelMeetingSheet sheet(meeting);
    sheet.reasonField()->setPlainText(QStringLiteral("   "));
    EXPECT_TRUE(sheet.choice().reason.isEmpty());
    EXPECT_FALSE(sheet.choice().group.has_value());
    sheet.setGroup(chat);
    EXPECT_EQ(sheet.groupRow()->text(), QStringLiteral("Posting to: Radiology"));
}

}  // namespace

// Rows that fit the list but not with the room kept under the floating button made the list's
// layout and the inset take turns hiding and showing the scroll bar, and the whole window froze.
TEST(InsetList, RowsThatFitOnlyWithoutTheInsetLeaveTheWindowIdle) {
    QStringListModel rows(QStringList(9, QStringLiteral("Dr Bina Shah")));
    InsetListView list;
    // Without a frame the viewport is as high as the list, so the sums below hold to the pixel.
    list.setFrameShape(QFrame::NoFrame);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.setModel(&rows);
    // The nine rows hold the same text, so the height of the first stands for each.
    const int content = list.sizeHintForRow(0) * rows.rowCount();
    // The rows fit with 30 px to spare, but not with the 80 px inset: content + 80 exceeds content
    // + 30 by 50. That is the range in which a scroll bar is needed for the inset alone.
    list.resize(360, content + 30);
    list.setBottomInset(80);
    list.show();
    // Lets the first layout finish before the counting starts, so that its showing or hiding of
    // the bar is not counted.
    testing_support::pump(10);

    // Counts how often the scroll bar is shown or hidden. Returning false passes each event on, so
    // watching does not change the behaviour.
    struct Toggles final : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Show || e->type() == QEvent::Hide) ++count;
            return false;
        }
    } toggles;
    list.verticalScrollBar()->installEventFilter(&toggles);
    testing_support::pump(40);
    // One late change is tolerated. A layout that fed back on itself would keep toggling through
    // the whole pump and go far past one.
    EXPECT_LE(toggles.count, 1);
    // The last row can still be scrolled clear of the inset.
    EXPECT_EQ(list.verticalScrollBar()->maximum(), content + 80 - list.viewport()->height());
}
