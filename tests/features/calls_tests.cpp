// Incoming calls and the new-call picker against the embedded backend: which ringing call
// is shown, what the incoming-call screen says, and where answering, declining and the
// caller's hang-up lead.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QTest>

#include "backend/firestore.h"
#include "backend/query.h"
#include "base/async.h"
#include "core/firestore/calls_repo.h"
#include "core/views/contact_picker_screen.h"
#include "features/calls/incoming_call_screen.h"
#include "features/calls/incoming_call_state.h"
#include "features/calls/incoming_call_watcher_state.h"
#include "features/calls/new_call_picker.h"
#include "features/home/home_screen.h"
#include "features/home_support.h"
#include "features/room/start_call_screen.h"
#include "features/room/start_call_screen_state.h"
#include "platform/fake_contacts_provider.h"
#include "testing/wait.h"
#include "ui/bottom_sheet.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

namespace {

using home_testing::HomeTest;
using testing_support::await;

// Builds a call in memory and stores nothing. The status keeps FsCall's default, and the ids are
// fixed literals, so a test that depends on the real invitee or caller has to overwrite them.
FsCall ringing(const QString& id, const QMap<QString, QString>& participants = {}) {
    FsCall call;
    call.callId = id;
    call.callerId = QStringLiteral("caller");
    call.inviteeIds = {QStringLiteral("me"), QStringLiteral("other")};
    call.participants = participants;
    return call;
}

// The watcher gets the whole list of ringing calls each time, and only the first entry counts. It
// signals when that entry's id differs from the one it remembers, and an empty list clears the
// memory. One state object lives through all the steps, so each row depends on the rows before it.
TEST(IncomingCallWatcherState, ShowsEachCallOnceWhileItStaysFirst) {
    testing_support::TestEnvironment t;
    auto scope = t.scope();
    IncomingCallWatcherState state;
    QStringList shown;
    QObject::connect(&state, &IncomingCallWatcherState::showCall, &state,
                     [&](const FsCall& call) { shown.append(call.callId); });
    const FsCall a = ringing(QStringLiteral("a"));
    const FsCall b = ringing(QStringLiteral("b"));
    // `shownAfter` is the full log of signals since the first step, not what the step added, so an
    // unwanted repeat appears as an extra entry. In the last row "b" stands twice because the
    // empty list before it made the watcher forget.
    struct Step {
        QList<FsCall> calls;
        QStringList shownAfter;
        std::optional<QString> current;
    };
    const QList<Step> steps{
        {{}, {}, std::nullopt},
        {{a}, {"a"}, "a"},
        {{a}, {"a"}, "a"},               // the same list again
        {{a, b}, {"a"}, "a"},            // a second call waits behind the first
        {{b}, {"a", "b"}, "b"},          // the first stopped ringing: the second shows
        {{}, {"a", "b"}, std::nullopt},  // nothing rings: forgotten
        {{b}, {"a", "b", "b"}, "b"},     // shown again only after an empty list
    };
    for (qsizetype i = 0; i < steps.size(); ++i) {
        state.handle(steps[i].calls);
        EXPECT_EQ(shown, steps[i].shownAfter) << "step " << i;
        // Checked apart from the log because the two part ways: after the empty list the log still
        // holds "a" and "b", while the remembered id is gone.
        EXPECT_EQ(state.shownCallId(), steps[i].current) << "step " << i;
    }
}

TEST(IncomingCallState, EndStatesCloseTheScreenWithTheirText) {
    // Wraps the call in an optional because dismissText() also takes "no call at all", which is
    // how a deleted document is expressed.
    const auto withStatus = [](CallStatus status) {
        FsCall call = ringing(QStringLiteral("c"));
        call.status = status;
        return std::optional<FsCall>(call);
    };
    // A vanished call and a rejected one share the same text.
    EXPECT_EQ(IncomingCallState::dismissText(std::nullopt), QStringLiteral("Call cancelled"));
    EXPECT_EQ(IncomingCallState::dismissText(withStatus(CallStatus::Ended)),
              QStringLiteral("Call ended"));
    EXPECT_EQ(IncomingCallState::dismissText(withStatus(CallStatus::Rejected)),
              QStringLiteral("Call cancelled"));
    EXPECT_EQ(IncomingCallState::dismissText(withStatus(CallStatus::Missed)),
              QStringLiteral("Missed call"));
    // No text means the screen stays open. These calls have no participants entry; a live call in
    // which my own entry says "missed" does close the screen, as a later test shows.
    for (CallStatus open : {CallStatus::Ringing, CallStatus::Answered, CallStatus::Live})
        EXPECT_EQ(IncomingCallState::dismissText(withStatus(open)), std::nullopt);
}

class IncomingCallTest : public HomeTest {
protected:
    // Bob rings me; my home screen is open.
    QString bobRings(CallType type = CallType::Audio) {
        QString id;
        {
            // Bob's scope ends with this block, so the ring is placed as him while the rest of the
            // test goes on outside his environment.
            auto s = bob().scope();
            id = await(CallsRepo::instance().ring(me, type)).callId;
        }
        return id;
    }

    // Null when the top page is of another kind. The tests use this both ways: they wait for
    // non-null to see the screen open and for null to see it gone. The pointer must not be kept
    // past that second wait.
    IncomingCallScreen* incoming() const {
        return qobject_cast<IncomingCallScreen*>(nav->topPage());
    }

    // Reads the document through the admin handle, so a test compares what the backend holds and
    // not what a screen believes.
    QString storedStatus(const QString& callId) {
        auto s = t.scope();
        return await(t.admin().doc(QStringLiteral("calls/") + callId).get())
            .get(QStringLiteral("status"))
            .toString();
    }
};

TEST_F(IncomingCallTest, ARingShowsTheCallerAndTheCallersHangUpClosesIt) {
    ASSERT_NE(openHome(), nullptr);
    bob();
    const QString id = bobRings(CallType::Video);
    ASSERT_TRUE(waitFor([&] { return incoming() != nullptr; }));
    IncomingCallScreen* screen = incoming();
    EXPECT_TRUE(nav->isFullscreenDialog(screen));
    // The name is waited for because it comes from the caller's profile, which can arrive after
    // the screen is up. The initial is derived from it ("Bob Lee" gives "B"), so it is checked
    // only afterwards.
    ASSERT_TRUE(waitFor([&] { return screen->titleLabel()->text() == QStringLiteral("Bob Lee"); }));
    EXPECT_EQ(screen->subtitleLabel()->text(), QStringLiteral("Incoming video call…"));
    EXPECT_EQ(screen->initialLabel()->text(), QStringLiteral("B"));
    EXPECT_EQ(screen->acceptButton()->glyph(), ui::Glyph::Videocam);

    {
        // The call is ended as Bob, so my screen learns of it only through the changed document.
        auto s = bob().scope();
        await(CallsRepo::instance().end(id));
    }
    ASSERT_TRUE(waitFor([&] { return incoming() == nullptr; }));
    EXPECT_EQ(patterns(), QStringList{QStringLiteral("/home")});
    EXPECT_EQ(snackText(), QStringLiteral("Call ended"));
}

TEST_F(IncomingCallTest, AcceptingAnswersAndOpensTheRoomInPlaceOfEverything) {
    ASSERT_NE(openHome(), nullptr);
    bob();
    const QString id = bobRings();
    ASSERT_TRUE(waitFor([&] { return incoming() != nullptr; }));
    // Accept is clicked only once the name is on the screen, because the room is expected to
    // receive it as `peerName`.
    ASSERT_TRUE(
        waitFor([&] { return incoming()->titleLabel()->text() == QStringLiteral("Bob Lee"); }));
    incoming()->acceptButton()->click();
    // The whole stack is compared, not just its top: /home must be gone as well, leaving the room
    // as the only page.
    ASSERT_TRUE(waitFor([&] { return patterns() == QStringList{QStringLiteral("/start-call")}; }));
    EXPECT_EQ(storedStatus(id), QStringLiteral("answered"));
    auto* room = qobject_cast<StartCallScreen*>(nav->topPage());
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->state().session().args().callId, id);
    EXPECT_EQ(room->state().session().args().peerName, QStringLiteral("Bob Lee"));
    // bobRings() was called without a type, so the call is its default, audio.
    EXPECT_FALSE(room->state().session().args().isVideo);
}

TEST_F(IncomingCallTest, DecliningRejectsAndClosesWithoutAMessage) {
    ASSERT_NE(openHome(), nullptr);
    bob();
    const QString id = bobRings();
    ASSERT_TRUE(waitFor([&] { return incoming() != nullptr; }));
    incoming()->declineButton()->click();
    ASSERT_TRUE(waitFor([&] { return incoming() == nullptr; }));
    // Read without a further wait, so the rejection has to be stored by the time the screen has
    // closed.
    EXPECT_EQ(storedStatus(id), QStringLiteral("rejected"));
    EXPECT_EQ(patterns(), QStringList{QStringLiteral("/home")});
    // My own decline is silent, although dismissText() has a text for a rejected call.
    EXPECT_EQ(snackText(), QString());
}

TEST_F(IncomingCallTest, ACallThatVanishesOrIsMissedLeavesWithItsText) {
    ASSERT_NE(openHome(), nullptr);
    bob();
    struct Case {
        const char* name;
        std::function<void(backend::DocumentReference)> change;
        QString text;
    };
    // Each case changes the stored call in its own way while the screen is open, and the screen
    // has to leave by itself with the matching text.
    const QList<Case> cases{
        {"deleted", [](backend::DocumentReference ref) { await(ref.remove()); },
         QStringLiteral("Call cancelled")},
        {"missed",
         [](backend::DocumentReference ref) {
             await(ref.update({{QStringLiteral("status"), QStringLiteral("missed")}}));
         },
         QStringLiteral("Missed call")},
        // Rung into a call that goes on for the others: my own ring times out.
        {"my ring timed out",
         [this](backend::DocumentReference ref) {
             // The status alone would keep the screen open, since a live call has no dismiss text;
             // what closes it is my own entry. The dotted path updates that one key of the
             // participants map and leaves the others as they are.
             await(ref.update({{QStringLiteral("status"), QStringLiteral("live")},
                               {QStringLiteral("participants.") + me, QStringLiteral("missed")}}));
         },
         QStringLiteral("Missed call")},
    };
    for (const Case& c : cases) {
        const QString id = bobRings();
        ASSERT_TRUE(waitFor([&] { return incoming() != nullptr; })) << c.name;
        {
            auto s = t.scope();
            c.change(t.admin().doc(QStringLiteral("calls/") + id));
        }
        ASSERT_TRUE(waitFor([&] { return incoming() == nullptr; })) << c.name;
        EXPECT_EQ(snackText(), c.text) << c.name;
        // Without this the next case could pass on the old message: the last two cases both expect
        // "Missed call". The test clock is moved forward, so nothing waits three real seconds.
        t.advance(base::Millis(3000));  // the snack bar's time runs out
        settle();
    }
}

TEST_F(IncomingCallTest, CallersAreNamedByHandleOrUnknown) {
    // This user has a username but an empty display name, which makes the screen fall back to the
    // handle.
    const QString nameless =
        addUser(QStringLiteral("+15550000007"), QString(), QStringLiteral("drnil"));
    openNavigator();
    // Held to the end of the test because the screens are built and looked up inside it, not
    // opened by a watcher.
    auto s = t.scope();
    // Calls that keep ringing, so that the screens stay.
    const auto screenFor = [&](const QString& id, const QString& caller) {
        // The stored document is needed although the screen is given a call object: without it the
        // call would count as cancelled and the screen would close before its title could be read.
        await(t.admin()
                  .doc(QStringLiteral("calls/") + id)
                  .set({{"callerId", caller},
                        {"inviteeIds", QStringList{me}},
                        {"status", "ringing"}}));
        FsCall call = ringing(id);
        call.inviteeIds = {me};
        call.callerId = caller;
        auto* screen = new IncomingCallScreen(call);
        (void)nav->pushPage(screen);
        // A guarded pointer, because a screen that closes is deleted. It then turns null, and the
        // checks below fail cleanly instead of touching freed memory.
        return QPointer<IncomingCallScreen>(screen);
    };
    const QPointer<IncomingCallScreen> named = screenFor(QStringLiteral("x"), nameless);
    ASSERT_TRUE(
        waitFor([&] { return named && named->titleLabel()->text() == QStringLiteral("@drnil"); }));
    // The initial is the first character of the shown title, so a handle gives "@" and not "D".
    EXPECT_EQ(named->initialLabel()->text(), QStringLiteral("@"));

    const QPointer<IncomingCallScreen> unknown =
        screenFor(QStringLiteral("y"), QStringLiteral("nobody-here"));
    // No user has this id, so there is no new name to wait for. Settling lets the lookup finish,
    // and the title is then what remains when nobody is found.
    settle();
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->titleLabel()->text(), QStringLiteral("Unknown"));
    EXPECT_EQ(unknown->initialLabel()->text(), QStringLiteral("U"));
}

TEST_F(IncomingCallTest, AGroupCallIDeclinedNoLongerHidesTheNextRing) {
    IncomingCallWatcherState state;
    {
        auto s = t.scope();
        // handle() receives only the list, yet it must find my entry in a participants map keyed
        // by uid. That is why this state is started in the signed-in environment, unlike the one
        // in the first watcher test.
        state.start();
    }
    QStringList shown;
    QObject::connect(&state, &IncomingCallWatcherState::showCall, &state,
                     [&](const FsCall& call) { shown.append(call.callId); });
    FsCall group = ringing(QStringLiteral("g"), {{me, QStringLiteral("declined")}});
    group.chatId = QStringLiteral("chat");
    // The declined group call comes first and would normally hold back the second. Because my
    // entry says "declined" it is passed over, and "next" is signalled at once.
    state.handle({group, ringing(QStringLiteral("next"))});
    EXPECT_EQ(shown, QStringList{QStringLiteral("next")});
}

// Picks a colleague through the model and reports when the whole choice is over. `user` is taken
// by value because a reference could dangle once the coroutine suspends; `done` must outlive the
// coroutine, so the tests wait for it before they leave.
QCoro::Task<> tapColleague(NewCallPicker* page, FsUser user, bool* done) {
    co_await page->picker()->model().toggle(std::move(user), true);
    *done = true;
}

TEST_F(IncomingCallTest, TheNewCallPickerRingsOnlyOnceAKindIsChosen) {
    openNavigator();
    bob();
    auto s = t.scope();
    auto* page = new NewCallPicker;
    (void)nav->pushPage(page);
    settle();
    FsUser bobUser;
    bobUser.uid = bobUid();
    bobUser.displayName = QStringLiteral("Bob Lee");
    // Counts every stored call, not just new ones, so 0 after the first round and 1 after the
    // second prove that the closed sheet stored nothing.
    const auto callsRung = [&] {
        return await(t.admin().collection(QStringLiteral("calls")).get()).docs().size();
    };

    // Closing the sheet rings nobody and keeps the picker.
    bool done = false;
    // Run detached because toggle() does not finish until the sheet is answered, and the test
    // itself has to answer it. Awaiting it here would never return.
    base::runDetached(tapColleague(page, bobUser, &done), QStringLiteral("[test] tap "));
    ASSERT_TRUE(waitFor([&] { return qobject_cast<ui::BottomSheet*>(topOverlay()) != nullptr; }));
    EXPECT_EQ(topOverlay()->findChild<QLabel*>(QStringLiteral("call_type_name"))->text(),
              QStringLiteral("Bob Lee"));
    // The pop takes away the sheet only; the picker is still the top page afterwards.
    nav->pop();
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(nav->topPage(), page);
    EXPECT_EQ(callsRung(), 0);

    // A video call rings Bob and the room takes the picker's place.
    done = false;
    base::runDetached(tapColleague(page, bobUser, &done), QStringLiteral("[test] tap "));
    ASSERT_TRUE(waitFor([&] { return qobject_cast<ui::BottomSheet*>(topOverlay()) != nullptr; }));
    topOverlay()->findChild<QAbstractButton*>(QStringLiteral("video_call_row"))->click();
    ASSERT_TRUE(waitFor([&] { return done; }));
    settle();
    EXPECT_EQ(patterns().last(), QStringLiteral("/start-call"));
    EXPECT_EQ(callsRung(), 1);
    auto* room = qobject_cast<StartCallScreen*>(nav->topPage());
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->state().session().args().peerName, QStringLiteral("Bob Lee"));
    EXPECT_TRUE(room->state().session().args().isVideo);
}

// The member's path, three times over: the picker lists Bob from the phone book, a call is
// placed to him and hung up, and the next opening lists him again.
TEST_F(IncomingCallTest, TheNewCallPickerListsThePhoneBookAfterEveryCallPlacedFromIt) {
    openNavigator();
    bob();
    auto s = t.scope();
    t.platform().contacts->setPermission(platform::ContactsPermission::granted,
                                         platform::ContactsPermission::granted);
    t.platform().contacts->setContacts({platform::DeviceContact{QStringLiteral("Bob (ward 4)"),
                                                                {QStringLiteral("+15550000002")}}});
    // Measured before the picker is pushed. With depth d, the picker makes it d+1, the room takes
    // the picker's place at d+1, and hanging up returns to d. A picker left under the room would
    // end at d+1 and the wait at the bottom of the loop would fail.
    const int depth = nav->depth();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        auto* page = new NewCallPicker;
        (void)nav->pushPage(page);
        ContactPickerScreen* picker = page->picker();
        ASSERT_TRUE(waitFor([&] { return !picker->model().isLoading(); }));
        settle();
        // Exactly one row is required in every round, and a failure prints the picker's empty hint
        // to tell why the list was short.
        ASSERT_EQ(picker->list()->model()->rowCount(), 1)
            << picker->emptyHint()->text().toStdString();
        QListView* list = picker->list();
        // A real click on the row, in the viewport's coordinates as visualRect() gives them. It
        // goes through the view, where the test above calls the model directly.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 0)).center());
        ASSERT_TRUE(
            waitFor([&] { return qobject_cast<ui::BottomSheet*>(topOverlay()) != nullptr; }));
        topOverlay()->findChild<QAbstractButton*>(QStringLiteral("voice_call_row"))->click();
        QPointer<StartCallScreen> room;
        ASSERT_TRUE(waitFor([&] {
            room = qobject_cast<StartCallScreen*>(nav->topPage());
            return room != nullptr;
        }));
        base::runDetached(room->state().session().hangUp(), QStringLiteral("[test] hang up "));
        // Both conditions are needed before the next round: the room object is deleted and the
        // stack is back at its starting depth.
        ASSERT_TRUE(waitFor([&] { return room.isNull() && nav->depth() == depth; }));
        settle();
    }
}

}  // namespace
