// The meeting screens against the embedded backend: the lobby's view by viewer, the passcode
// and the join requests with their automatic entry, and the scheduling page's settings and
// the two ways it creates a meeting.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/query.h"
#include "base/async.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/meetings_repo.h"
#include "core/picker/contact_picker_model.h"
#include "core/views/contact_picker_screen.h"
#include "features/home/tabs/meeting_texts.h"
#include "features/home_support.h"
#include "features/meetings/meeting_join_screen.h"
#include "features/meetings/meeting_join_state.h"
#include "features/meetings/meeting_link.h"
#include "features/meetings/meeting_switch_tile.h"
#include "features/meetings/request_join_panel.h"
#include "features/meetings/schedule_meeting_screen.h"
#include "features/meetings/schedule_meeting_state.h"
#include "platform/fake_contacts_provider.h"
#include "testing/wait.h"
#include "theme/app_theme.h"
#include "ui/button.h"
#include "ui/navigator.h"
#include "ui/snack_bar.h"
#include "ui/snack_bar_host.h"

namespace {

using home_testing::HomeTest;
using testing_support::await;

// Fixture for the lobby tests. Meetings go in through the admin handle, so a test can set up
// states no screen could produce, while the lobby itself is opened under `t.scope()` as `me`.
// Where a real host has to act, the tests take Bob's scope instead.
class LobbyTest : public HomeTest {
protected:
    // A meeting written past the rules, hosted by `host` unless the fields say otherwise.
    QString meeting(const QString& id, backend::Fields fields) {
        // Puts back a title the caller gave, or "Rounds" if there was none; a later test expects
        // that default as the room's name.
        fields.insert(QStringLiteral("title"),
                      fields.value(QStringLiteral("title"), QStringLiteral("Rounds")));
        // Added only when absent, because the host case passes `me` as hostId and must not be
        // overwritten.
        if (!fields.contains(QStringLiteral("hostId")))
            fields.insert(QStringLiteral("hostId"), host);
        // No start time is filled in. A meeting without startsAt reads as an instant one in the
        // lobby's details, so a test that wants a planned time has to pass it.
        if (!fields.contains(QStringLiteral("status")))
            fields.insert(QStringLiteral("status"), QStringLiteral("scheduled"));
        auto s = t.scope();
        // The write is awaited, so the document exists before the caller opens a lobby on it. The
        // id is the document's name: two meetings in one test need different ids.
        await(t.admin().doc(QStringLiteral("meetings/") + id).set(fields));
        return id;
    }

    // My lobby of one meeting, after its first answer.
    std::unique_ptr<MeetingJoinState> lobby(const QString& id) {
        // The scope lasts until this helper returns. The state goes on receiving updates
        // afterwards, but a test that acts on it, such as by sending a passcode, takes the scope
        // again.
        auto s = t.scope();
        auto state = std::make_unique<MeetingJoinState>(id);
        state->start();
        // EXPECT rather than ASSERT, since gtest's ASSERT macros return void and cannot be used in
        // a function with a result. A timeout is recorded and the still loading state is returned.
        // Loading also ends on an error, which is how the ids of missing meetings get past this
        // wait.
        EXPECT_TRUE(waitFor([&] { return !state->isLoading(); }));
        return state;
    }

    // Just an id: the test that needs the host's name writes the user itself.
    QString host = QStringLiteral("host-uid");
};

// Covers an empty id, "..", characters with a meaning in a path or URL, and a well-formed id that
// nothing was stored under. A slash would add a segment to the document path, so "a/b" would no
// longer name a document in meetings. The viewer gets the same answer for each of them.
TEST_F(LobbyTest, IdsThatCannotNameAMeetingReadAsNotFound) {
    for (const QString& id :
         {QString(), QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("a?b"),
          QStringLiteral("a#b"), QStringLiteral("no-such-meeting")}) {
        const auto state = lobby(id);
        EXPECT_EQ(state->error(), MeetingJoinState::kNotFound) << id.toStdString();
        EXPECT_FALSE(state->meeting()) << id.toStdString();
    }
    // The id is percent-encoded, "?" as %3F and "#" as %23. Left bare, they would start the link's
    // query or fragment and cut the id short to "a".
    EXPECT_EQ(MeetingLink::lobbyPath(QStringLiteral("a?b#c")), QStringLiteral("/m/a%3Fb%23c"));
}

// One row per viewer, checked against the six flags and the button's label. Pending requests need
// the host or a co-host, and the passcode box needs an outsider and hasPasscode. An outsider gets
// the request panel with or without a passcode. An ended meeting hides it all; a cancelled one
// keeps its panels but cannot be joined.
TEST_F(LobbyTest, WhatEachViewerSees) {
    struct Case {
        const char* viewer;
        backend::Fields fields;
        // The rows below are filled by position, so the order here, in the rows and in the checks
        // must stay the same. Swapping two bools would still compile.
        bool invite, passcodeBox, requestPanel, preJoin, pending, joinEnabled;
        QString joinLabel;
    };
    // Being listed in memberIds is what separates a member from an outsider in these rows; the
    // outsiders' list holds just the host.
    const QStringList withMe{host, me};
    const QList<Case> cases{
        {"host",
         {{"hostId", me}, {"memberIds", QStringList{me}}},
         true,
         false,
         false,
         true,
         true,
         true,
         "Start meeting"},
        {"co-host",
         {{"memberIds", withMe}, {"cohostIds", QStringList{me}}},
         true,
         false,
         false,
         true,
         true,
         true,
         "Join meeting"},
        {"member", {{"memberIds", withMe}}, true, false, false, true, false, true, "Join meeting"},
        {"outsider without passcode",
         {{"memberIds", QStringList{host}}},
         false,
         false,
         true,
         false,
         false,
         false,
         "Join meeting"},
        {"outsider with passcode",
         {{"memberIds", QStringList{host}}, {"hasPasscode", true}},
         false,
         true,
         true,
         false,
         false,
         false,
         "Join meeting"},
        {"member of an ended meeting",
         {{"memberIds", withMe}, {"status", "ended"}},
         false,
         false,
         false,
         false,
         false,
         false,
         "Meeting ended"},
        {"member of a cancelled meeting",
         {{"memberIds", withMe}, {"status", "cancelled"}},
         true,
         false,
         false,
         true,
         false,
         false,
         "Join meeting"},
        {"outsider of a cancelled meeting",
         {{"memberIds", QStringList{host}}, {"hasPasscode", true}, {"status", "cancelled"}},
         false,
         true,
         true,
         false,
         false,
         false,
         "Join meeting"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh id per row, m0 to m7, so that no row overwrites the meeting of another.
        const auto state = lobby(meeting(QStringLiteral("m%1").arg(n++), c.fields));
        // Stops here if the meeting did not load, as the flags below would then say nothing about
        // the viewer.
        ASSERT_TRUE(state->meeting()) << c.viewer;
        EXPECT_EQ(state->showsInviteGuest(), c.invite) << c.viewer;
        EXPECT_EQ(state->showsPasscodeBox(), c.passcodeBox) << c.viewer;
        EXPECT_EQ(state->showsRequestPanel(), c.requestPanel) << c.viewer;
        EXPECT_EQ(state->showsPreJoin(), c.preJoin) << c.viewer;
        EXPECT_EQ(state->showsPendingRequests(), c.pending) << c.viewer;
        EXPECT_EQ(state->joinAllowed(), c.joinEnabled) << c.viewer;
        EXPECT_EQ(state->joinLabel(), c.joinLabel) << c.viewer;
    }
}

TEST_F(LobbyTest, DetailsAndTheRoomsArgumentsFollowTheMeeting) {
    // An empty display name makes the lobby fall back to the username, hence "@drhost" below.
    writeUser(host, {{"username", "drhost"}, {"displayName", ""}});
    const auto state = lobby(meeting(
        QStringLiteral("voice"),
        {{"memberIds", QStringList{host, me}},
         {"videoOn", false},
         {"durationMinutes", 45},
         {"startsAt", backend::Timestamp::fromDateTime(home_testing::local(2026, 3, 3, 15, 5))}}));
    // The host's profile is a separate answer from the meeting that lobby() waited for, so it
    // needs its own wait before the name is read.
    ASSERT_TRUE(waitFor([&] { return state->host().has_value(); }));
    EXPECT_EQ(state->hostedBy(), QStringLiteral("Hosted by @drhost"));
    const QList<MeetingJoinState::Detail> details = state->details();
    // Guards first() and last(), which must not be called on an empty list. The schedule is pinned
    // to the first row and the mode to the last; the participants row is looked up wherever it
    // stands.
    ASSERT_GE(details.size(), 3);
    // The start was given as local time, 15:05 on 3 March 2026, and is shown on a 12-hour clock
    // with the weekday and without the year.
    EXPECT_EQ(details.first(), (MeetingJoinState::Detail{QStringLiteral("Scheduled"),
                                                         QStringLiteral("Tue, Mar 3 · 3:05 PM")}));
    EXPECT_EQ(details.last(),
              (MeetingJoinState::Detail{QStringLiteral("Mode"), QStringLiteral("Voice only")}));
    // Counts the whole member list, so the host is one of the two.
    EXPECT_TRUE(details.contains(
        MeetingJoinState::Detail{QStringLiteral("Participants"), QStringLiteral("2 invited")}));
    EXPECT_FALSE(state->showsCameraSwitch());
    // The room is opened with the meeting's id as the call id and its title as the peer's name.
    const StartCallRouteArgs args = state->roomArgs();
    EXPECT_EQ(args.callId, QStringLiteral("voice"));
    EXPECT_EQ(args.peerName, QStringLiteral("Rounds"));
    EXPECT_FALSE(args.initialCamOn);  // a voice-only meeting opens with the camera off
    EXPECT_TRUE(args.initialMicOn);
}

// None of the three meetings has a start time, which makes them instant. The row's label stays the
// same and its value follows the status, so an instant meeting that is over must not still read
// "Live now".
TEST_F(LobbyTest, AnInstantMeetingIsLiveOnlyUntilItIsOver) {
    for (const auto& [status, when] : {std::pair{"live", "Live now"}, std::pair{"ended", "Ended"},
                                       std::pair{"cancelled", "Cancelled"}}) {
        const auto state =
            lobby(meeting(QStringLiteral("instant-") + status,
                          {{"memberIds", QStringList{host, me}}, {"status", status}}));
        // first() is read next and needs a list that is not empty.
        ASSERT_FALSE(state->details().isEmpty()) << status;
        EXPECT_EQ(state->details().first(),
                  (MeetingJoinState::Detail{QStringLiteral("Instant meeting"), QString(when)}))
            << status;
    }
}

TEST_F(LobbyTest, OnlyThoseWhoWillNotPublishInAWebinarAreToldTheyJoinViewOnly) {
    const struct {
        const char* viewer;
        QString list;
        bool viewOnly;
    } cases[] = {{"attendee", QString(), true},
                 {"speaker", QStringLiteral("speakerIds"), false},
                 {"guest", QStringLiteral("guestIds"), false},
                 {"co-host", QStringLiteral("cohostIds"), false}};
    int n = 0;
    for (const auto& c : cases) {
        backend::Fields fields{{"mode", "webinar"}, {"memberIds", QStringList{host, me}}};
        // The row's list is the name of the field itself; the attendee row names none and gets no
        // extra field.
        if (!c.list.isEmpty()) fields.insert(c.list, QStringList{me});
        const auto state = lobby(meeting(QStringLiteral("w%1").arg(n++), fields));
        EXPECT_EQ(state->showsViewOnlyNotice(), c.viewOnly) << c.viewer;
        // The choices stay as they are: the room decides what a viewer publishes.
        EXPECT_TRUE(state->roomArgs().initialMicOn) << c.viewer;
    }
}

// A plain TEST without the fixture: passcodeErrorText is static and works from the exception
// alone, so no backend is needed.
TEST(LobbyPasscodeErrors, EachCodeHasItsText) {
    // A message from the backend is shown as it came for permission-denied, failed-precondition
    // and resource-exhausted, and a fixed text stands in when it is empty. Two rows differ:
    // "Incorrect passcode" is reworded, and not-found keeps its own text whatever the message
    // says. A code without a text of its own is shown in brackets.
    const struct {
        const char* code;
        const char* message;
        QString text;
    } cases[] = {
        {"permission-denied", "Incorrect passcode", QStringLiteral("Wrong passcode")},
        {"permission-denied", "", QStringLiteral("Permission denied")},
        {"permission-denied", "You can't join this meeting.",
         QStringLiteral("You can't join this meeting.")},
        {"failed-precondition", "", QStringLiteral("Meeting not joinable")},
        {"failed-precondition", "This meeting is locked.",
         QStringLiteral("This meeting is locked.")},
        {"not-found", "whatever", QStringLiteral("Meeting not found")},
        {"unauthenticated", "", QStringLiteral("Sign in required")},
        {"invalid-argument", "", QStringLiteral("Missing passcode")},
        {"resource-exhausted", "", QStringLiteral("Could not join (resource-exhausted)")},
        {"resource-exhausted", "Too many incorrect passcodes. Try again later.",
         QStringLiteral("Too many incorrect passcodes. Try again later.")},
    };
    for (const auto& c : cases) {
        const auto error = std::make_exception_ptr(
            backend::BackendError(QString::fromLatin1(c.code), QString::fromUtf8(c.message)));
        EXPECT_EQ(MeetingJoinState::passcodeErrorText(error), c.text) << c.code << " " << c.message;
    }
    // An error that is not a BackendError has no code to choose by, so its own message is put into
    // the text.
    EXPECT_EQ(MeetingJoinState::passcodeErrorText(
                  std::make_exception_ptr(base::StateError(QStringLiteral("offline")))),
              QStringLiteral("Could not join — offline"));
}

TEST_F(LobbyTest, TheRightPasscodeLetsMeInAndAWrongOneSaysSo) {
    QString id;
    {
        // Bob creates the meeting, which makes me an outsider to it. It goes through the repo
        // because the helper's hasPasscode field is just a flag and gives nothing to check a code
        // against. The block ends his scope before my lobby opens.
        auto b = bob().scope();
        id = await(MeetingsRepo::instance().create({.passcode = QStringLiteral("482913"),
                                                    .title = QStringLiteral("Grand rounds")}))
                 .id;
    }
    const auto state = lobby(id);
    ASSERT_TRUE(state->showsPasscodeBox());
    // A spy records what is emitted after it is attached, so it has to be in place before the
    // passcode is sent.
    QSignalSpy messages(state.get(), &MeetingJoinState::message);
    {
        auto s = t.scope();
        // Blank input is dropped without a request. Busy stays off, so the real attempt right
        // after it is not held back.
        state->submitPasscode(QStringLiteral("   "));
        EXPECT_FALSE(state->passcodeBusy());
        state->submitPasscode(QStringLiteral("111111"));
    }
    // The wait relies on busy being set before submitPasscode returns. Were it set later, the wait
    // could end at once, ahead of the answer.
    ASSERT_TRUE(waitFor([&] { return !state->passcodeBusy(); }));
    EXPECT_EQ(state->passcodeError(), QStringLiteral("Wrong passcode"));
    EXPECT_FALSE(state->joinAllowed());
    {
        auto s = t.scope();
        // The spaces around the code are trimmed before it is compared.
        state->submitPasscode(QStringLiteral(" 482913 "));
    }
    ASSERT_TRUE(waitFor([&] { return !state->passcodeBusy(); }));
    // Success must also clear the error left by the wrong attempt, or the lobby would show both.
    EXPECT_EQ(state->passcodeError(), std::nullopt);
    EXPECT_TRUE(state->joinAllowed());
    // Waited for on its own, as the message need not be out at the moment busy is dropped.
    ASSERT_TRUE(waitFor([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages.last().at(0).toString(),
              QStringLiteral("Joined — you can enter the meeting."));
}

TEST_F(LobbyTest, AnOutsiderAsksTheHostAdmitsAndTheLobbyTakesThemIn) {
    QString id;
    {
        auto b = bob().scope();
        id = await(MeetingsRepo::instance().create({.title = QStringLiteral("Case review")})).id;
    }
    const auto state = lobby(id);
    QSignalSpy rooms(state.get(), &MeetingJoinState::openRoom);
    QSignalSpy messages(state.get(), &MeetingJoinState::message);
    // Makes sure the lobby knows that no request is open, so that the later change to pending can
    // only come from requestJoin().
    ASSERT_TRUE(waitFor([&] { return state->requestPending() == false; }));
    {
        auto s = t.scope();
        state->requestJoin();
    }
    ASSERT_TRUE(waitFor([&] { return state->requestPending() == true; }));

    // The host's lobby lists the request.
    auto b = bob().scope();
    // Bob's lobby is started under his scope and runs beside mine. The two states share nothing
    // but the backend, so what one sees of the other has travelled through it.
    MeetingJoinState hostLobby(id);
    hostLobby.start();
    ASSERT_TRUE(waitFor([&] { return hostLobby.pendingRequests().size() == 1; }));
    EXPECT_EQ(hostLobby.pendingRequests().first().displayName, QStringLiteral("Alice Rao"));
    // Asking does not open the room by itself; that has to wait for the host.
    EXPECT_TRUE(rooms.isEmpty());
    // Nothing is called on my lobby from here on. It learns of the admission from the backend and
    // emits openRoom on its own, with the meeting's id as the call id.
    hostLobby.admit(me, false);
    ASSERT_TRUE(waitFor([&] { return rooms.size() == 1; }));
    EXPECT_EQ(rooms.first().at(0).value<StartCallRouteArgs>().callId, id);
    EXPECT_TRUE(state->autoJoined());
    EXPECT_EQ(messages.last().at(0).toString(), QStringLiteral("Approved — joining the meeting…"));
    ASSERT_TRUE(waitFor([&] { return hostLobby.pendingRequests().isEmpty(); }));
    // The request went with the admission: that is no refusal.
    settle();
    // The request disappears both when it is admitted and when it is declined. The lobby has to
    // tell the two apart, and must not show the refusal to someone it has just let in.
    EXPECT_FALSE(state->requestDeclined());
    for (const QList<QVariant>& m : messages)
        EXPECT_NE(m.at(0).toString(), MeetingJoinState::kDeclinedNotice);

    // Later changes of the list never take me in again.
    {
        auto a = t.scope();
        await(t.admin()
                  .doc(QStringLiteral("meetings/") + id)
                  .update({{QStringLiteral("title"), QStringLiteral("Renamed")}}));
    }
    // Waiting for the new title proves that the update has reached the lobby. Counting the rooms
    // sooner would pass even if the update opened a second one.
    ASSERT_TRUE(waitFor([&] { return state->meeting()->title == QStringLiteral("Renamed"); }));
    EXPECT_EQ(rooms.size(), 1);
}

// A declined request is said in words, on the panel until I ask again, and the panel offers a
// new request.
TEST_F(LobbyTest, ADeclinedRequestIsToldToTheOneWhoAsked) {
    QString id;
    {
        auto b = bob().scope();
        id = await(MeetingsRepo::instance().create({.title = QStringLiteral("Case review")})).id;
    }
    // This test needs the real screen inside a navigator, because the snack bar and the panel's
    // wording are checked as well as the state.
    openNavigator();
    auto s = t.scope();
    auto* page = new MeetingJoinScreen(id);
    (void)nav->pushPage(page);
    ASSERT_TRUE(waitFor([&] { return page->requestPanel()->isVisible(); }));
    const MeetingJoinState& state = page->state();
    ASSERT_TRUE(waitFor([&] { return state.requestPending() == false; }));
    // Kept to compare with at the end: after asking again the panel must not fall back to the
    // first invitation to ask.
    const QString invitation = page->requestPanel()->explanation()->text();
    page->requestPanel()->button()->click();
    ASSERT_TRUE(waitFor([&] { return state.requestPending() == true; }));

    {
        auto b = bob().scope();
        // Declined as Bob, the host. My lobby is not told directly and has to notice that its
        // pending request has gone without making me a member.
        await(MeetingsRepo::instance().declineJoinRequest(id, me));
    }
    ASSERT_TRUE(waitFor([&] { return state.requestDeclined(); }));
    // Bars are shown one after another, so the refusal waits behind the earlier one. Moving the
    // test's clock on by 4500 ms lets that one run out without a real delay.
    t.advance(base::Millis(4500));  // "Request sent…" makes way
    settle();
    EXPECT_EQ(snackText(), MeetingJoinState::kDeclinedNotice);
    // The heading stays as it was. The refusal is put at the start of the explanation, and the
    // button is enabled again for a new request.
    EXPECT_EQ(page->requestPanel()->heading()->text(), QStringLiteral("Not on the guest list"));
    EXPECT_TRUE(page->requestPanel()->explanation()->text().startsWith(
        QStringLiteral("The host declined your request to join.")));
    EXPECT_TRUE(page->requestPanel()->button()->isEnabled());
    EXPECT_FALSE(state.isMember());

    // Asking again clears it.
    page->requestPanel()->button()->click();
    ASSERT_TRUE(waitFor([&] { return state.requestPending() == true; }));
    // A new request resets the refusal, otherwise the panel would speak of the old answer while
    // the host has yet to give the new one.
    EXPECT_FALSE(state.requestDeclined());
    EXPECT_NE(page->requestPanel()->explanation()->text(), invitation);  // now "waiting"
}

TEST_F(LobbyTest, AdmissionToACancelledMeetingDoesNotEnterIt) {
    const QString id = meeting(QStringLiteral("called-off"),
                               {{"memberIds", QStringList{host}}, {"status", "cancelled"}});
    const auto state = lobby(id);
    QSignalSpy rooms(state.get(), &MeetingJoinState::openRoom);
    {
        auto s = t.scope();
        // Adds me to the members while the lobby is open, which would take me into the room if the
        // meeting were on. The cancelled status has to stop that entry.
        await(t.admin()
                  .doc(QStringLiteral("meetings/") + id)
                  .update({{QStringLiteral("memberIds"), QStringList{host, me}}}));
    }
    // Membership must have arrived first; until then, the absence of an openRoom signal proves
    // nothing.
    ASSERT_TRUE(waitFor([&] { return state->isMember(); }));
    EXPECT_TRUE(rooms.isEmpty());
    EXPECT_FALSE(state->joinAllowed());
}

TEST_F(LobbyTest, TheScreenShowsTheNotFoundViewAndTheJoinButtonsState) {
    openNavigator();
    auto s = t.scope();
    auto* missing = new MeetingJoinScreen(QStringLiteral("gone"));
    (void)nav->pushPage(missing);
    ASSERT_TRUE(waitFor([&] { return missing->errorLabel()->isVisible(); }));
    EXPECT_EQ(missing->errorLabel()->text(), MeetingJoinState::kNotFound);

    const QString id =
        meeting(QStringLiteral("open"), {{"memberIds", QStringList{host}}, {"hasPasscode", true}});
    auto* lobbyPage = new MeetingJoinScreen(id);
    (void)nav->pushPage(lobbyPage);
    // An outsider sees the join button but cannot press it: the passcode box and the request panel
    // are the ways in, and the camera and microphone choices stay hidden.
    ASSERT_TRUE(waitFor([&] { return lobbyPage->joinButton()->isVisible(); }));
    EXPECT_FALSE(lobbyPage->joinButton()->isEnabled());
    EXPECT_TRUE(lobbyPage->passcodeBox()->isVisible());
    EXPECT_FALSE(lobbyPage->preJoinPanel()->isVisible());
    EXPECT_FALSE(lobbyPage->inviteButton()->isVisible());
    // The panel may appear later than the join button, so it is waited for separately.
    ASSERT_TRUE(waitFor([&] { return lobbyPage->requestPanel()->isVisible(); }));
}

// The title-only switches are rows a member can see and click: the lobby's microphone and
// camera and the scheduling page's video (they were laid out 0 px tall, so everyone joined
// publishing both).
TEST_F(LobbyTest, TheTitleOnlySwitchesAreShownAndTakeAClick) {
    openNavigator();
    auto s = t.scope();
    const QString id = meeting(QStringLiteral("voice"), {{"memberIds", QStringList{host, me}}});
    auto* lobbyPage = new MeetingJoinScreen(id);
    (void)nav->pushPage(lobbyPage);
    ASSERT_TRUE(waitFor([&] { return lobbyPage->preJoinPanel()->isVisible(); }));
    // Lets the layout finish, since the heights are measured next.
    settle();
    for (MeetingSwitchTile* tile : {lobbyPage->micSwitch(), lobbyPage->camSwitch()}) {
        SCOPED_TRACE(tile->text().toStdString());
        EXPECT_TRUE(tile->isVisible());
        EXPECT_GE(tile->height(), 44);
        EXPECT_TRUE(tile->isChecked());
        // A mouse event at the tile's middle rather than a call on the state, so the tile's
        // handling of the click and its link to the state are both tested. Both switches start on,
        // so one click has to turn them off.
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    }
    EXPECT_FALSE(lobbyPage->state().micOn());
    EXPECT_FALSE(lobbyPage->state().camOn());

    auto* schedule = new ScheduleMeetingScreen;
    (void)nav->pushPage(schedule);
    settle();
    MeetingSwitchTile* video = nullptr;
    // The page has several switches, so the video one is found by its text. If that text changes,
    // the check for nullptr below fails before the pointer is used.
    for (auto* tile : schedule->findChildren<MeetingSwitchTile*>())
        if (tile->text() == QStringLiteral("Start with video on")) video = tile;
    ASSERT_NE(video, nullptr);
    EXPECT_GE(video->height(), 44);
    EXPECT_TRUE(schedule->state().videoOn());
    QTest::mouseClick(video, Qt::LeftButton, {}, video->rect().center());
    EXPECT_FALSE(schedule->state().videoOn());
}

// The lobby's cards follow the palette: after a switch to dark their outlines are the dark
// theme's divider, not the light one baked in when the page was built.
TEST_F(LobbyTest, TheLobbysBordersFollowAThemeSwitch) {
    // The page has to be built under the light theme, so that the switch to dark would expose a
    // colour fixed at construction. The loop then returns to light to test the way back.
    AppTheme::apply(AppTheme::light());
    openNavigator();
    auto s = t.scope();
    const QString id = meeting(QStringLiteral("themed"), {{"memberIds", QStringList{host}}});
    auto* lobbyPage = new MeetingJoinScreen(id);
    (void)nav->pushPage(lobbyPage);
    // Found by its object name, which the screen must keep for this test to work.
    auto* header = lobbyPage->findChild<QFrame*>(QStringLiteral("lobby_header"));
    ASSERT_NE(header, nullptr);
    // Visible is not enough: the sample is taken halfway down the header, so it must have been
    // laid out to a real height first.
    ASSERT_TRUE(waitFor([&] { return header->isVisible() && header->height() > 20; }));
    for (const ThemeData& theme : {AppTheme::dark(), AppTheme::light()}) {
        SCOPED_TRACE(theme.dark ? "dark" : "light");
        AppTheme::apply(theme);
        settle();
        const QImage shot = nav->grab().toImage();
        // A point on the left edge at half height lies on the outline and away from the corners.
        // For a header 120 high it is (0, 60), then mapped to the navigator that was grabbed.
        // Using it as an image pixel relies on a device pixel ratio of 1.
        const QPoint edge = header->mapTo(nav.get(), QPoint(0, header->height() / 2));
        const QColor shown = shot.pixelColor(edge);
        // Lightness runs from 0 to 255, and a gap below 24 leaves room for blending at the edge.
        // With a divider at 60, a shown value of 70 passes and 90 fails.
        EXPECT_LT(std::abs(shown.lightness() - theme.colors.divider.lightness()), 24)
            << shown.name().toStdString() << " vs " << theme.colors.divider.name().toStdString();
    }
    // The theme and the style sheet belong to the whole application, so they are reset here for
    // the tests that run after this one.
    AppTheme::apply(AppTheme::light());
    qApp->setStyleSheet(QString());
}

// --- scheduling

class ScheduleTest : public HomeTest {};

TEST_F(ScheduleTest, PasscodeSwitchFillsASixDigitCodeOnlyIntoAnEmptyField) {
    auto s = t.scope();
    ScheduleMeetingState state;
    // Without the switch, a meeting is created with no passcode at all.
    EXPECT_EQ(state.passcodeForCreate(), std::nullopt);
    state.togglePasscode(true);
    const QString code = state.passcode();
    ASSERT_EQ(code.size(), 6);
    // Together with the length this asks for six digits without a leading zero: "012345" would
    // read as 12345 and fail, and text that is not a number reads as 0.
    EXPECT_GE(code.toInt(), 100000);
    EXPECT_LE(code.toInt(), 999999);
    EXPECT_EQ(state.passcodeForCreate(), code);
    state.togglePasscode(false);
    // Switching off leaves the text in the field and just stops it from being used, so the same
    // code is there when the switch goes on again.
    EXPECT_EQ(state.passcode(), code);
    EXPECT_EQ(state.passcodeForCreate(), std::nullopt);
    // Spaces count as text when deciding whether to fill in a code, but as no passcode when the
    // meeting is created. The switch can therefore be on while the meeting gets none.
    state.setPasscode(QStringLiteral("  "));
    state.togglePasscode(true);
    EXPECT_EQ(state.passcode(), QStringLiteral("  "));  // text already there stays
    EXPECT_EQ(state.passcodeForCreate(), std::nullopt);
    // Drawn, not derived from the clock: many draws at one instant differ.
    QSet<QString> codes;
    // Twenty equal draws from such a range are practically impossible, so a set of one would mean
    // the code is not random.
    for (int i = 0; i < 20; ++i) codes.insert(ScheduleMeetingState::generatePasscode());
    EXPECT_GT(codes.size(), 1);
}

// 15 January at 09:30:45 is stored as 09:30, and moving the date to 1 February leaves that time
// alone. The comparison is made in local time, the same as the date and time were entered in.
TEST_F(ScheduleTest, DateAndTimeKeepTheOtherHalfAndDropSeconds) {
    auto s = t.scope();
    ScheduleMeetingState state;
    state.setDate(QDate(2027, 1, 15));
    state.setTime(QTime(9, 30, 45));
    state.setDate(QDate(2027, 2, 1));
    EXPECT_EQ(state.start().toLocalTime(),
              QDateTime(QDate(2027, 2, 1), QTime(9, 30), Qt::LocalTime));
    state.setDuration(45);
    EXPECT_EQ(state.duration(), std::chrono::minutes(45));
}

TEST_F(ScheduleTest, InviteesKeepTheOrderOfChoosing) {
    auto s = t.scope();
    ScheduleMeetingState state;
    FsUser a, b, c;
    a.uid = QStringLiteral("a");
    b.uid = QStringLiteral("b");
    c.uid = QStringLiteral("c");
    state.addInvitees({b, a});
    // Adding someone already chosen neither doubles nor moves them: {b, a} followed by {a, c}
    // gives b, a, c.
    state.addInvitees({a, c});
    QStringList order;
    for (const FsUser& u : state.invitees()) order.append(u.uid);
    EXPECT_EQ(order, (QStringList{"b", "a", "c"}));
    state.removeInvitee(QStringLiteral("a"));
    // Compared as a set, so this checks who is left and not their order.
    EXPECT_EQ(state.inviteeIds(), (QSet<QString>{"b", "c"}));
    b.username = QStringLiteral("drb");
    EXPECT_EQ(ScheduleMeetingState::chipName(b), QStringLiteral("@drb"));
}

TEST_F(ScheduleTest, AStartThatHasPassedIsRefusedAndNothingIsWritten) {
    auto s = t.scope();
    ScheduleMeetingState state;
    QSignalSpy messages(&state, &ScheduleMeetingState::message);
    QSignalSpy scheduled(&state, &ScheduleMeetingState::scheduled);
    // This works because the initial start is fixed when the state is built and lies less than 61
    // minutes ahead. If it moved along with the clock, it would never be past.
    t.advance(std::chrono::minutes(61));  // the page was left open past its initial start
    state.scheduleForLater();
    // Checked without a wait: the refusal is emitted before scheduleForLater returns, and busy is
    // never left on.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first().at(0).toString(), QStringLiteral("Pick a future date and time"));
    EXPECT_FALSE(state.isBusy());
    // Gives a write started by mistake the time to land, so that the two checks for nothing mean
    // something.
    settle();
    EXPECT_TRUE(scheduled.isEmpty());
    EXPECT_TRUE(await(t.admin().collection(QStringLiteral("meetings")).get()).docs().isEmpty());
}

TEST_F(ScheduleTest, AnInstantMeetingWithABlankTitleIsLiveAndPostedToTheGroup) {
    // Bob's account is set up first, as the group created below names him as a member.
    bob();
    auto s = t.scope();
    const FsChat group = await(ChatsRepo::instance().createGroup(
        QStringLiteral("Radiology"), std::nullopt, {bobUid()}, false, false, true));
    ScheduleMeetingState state;
    // A title of spaces counts as none, so the meeting gets the default title, which the room then
    // shows.
    state.setTitle(QStringLiteral("   "));
    state.setGroup(group);
    state.togglePasscode(true);
    QSignalSpy rooms(&state, &ScheduleMeetingState::enterRoom);
    state.startInstant();
    EXPECT_TRUE(state.isBusy());
    state.startInstant();  // a second press while busy does nothing
    ASSERT_TRUE(waitFor([&] { return rooms.size() == 1; }));
    const StartCallRouteArgs args = rooms.first().at(0).value<StartCallRouteArgs>();
    EXPECT_EQ(args.peerName, ScheduleMeetingState::kDefaultTitle);
    EXPECT_TRUE(args.isCaller);
    const std::optional<FsMeeting> created = await(MeetingsRepo::instance().get(args.callId));
    ASSERT_TRUE(created);
    // Live together with no start time is what makes this an instant meeting.
    EXPECT_EQ(created->status, FsMeetingStatus::Live);
    EXPECT_FALSE(created->startsAt);
    EXPECT_TRUE(created->hasPasscode);
    EXPECT_EQ(created->hostId, me);
    // One document after two presses shows that the second did not create another meeting.
    EXPECT_EQ(await(t.admin().collection(QStringLiteral("meetings")).get()).docs().size(), 1);
    const auto posts =
        await(t.admin()
                  .collection(QStringLiteral("chats/") + group.id + QStringLiteral("/messages"))
                  .get())
            .docs();
    ASSERT_EQ(posts.size(), 1);
    // The body is compared whole, so it also shows that the passcode is not posted to the group.
    // The link is built from the id the room was opened with, which ties the post to the same
    // meeting.
    EXPECT_EQ(posts.first().get(QStringLiteral("body")).toString(),
              QStringLiteral("📹 Zelqo meeting\nLive now\nJoin the Zelqo meeting: ") +
                  MeetingLink::of(args.callId));
}

TEST_F(ScheduleTest, ScheduledMeetingsShowInTheInviteesList) {
    bob();
    // Declared outside the block because Bob's half of the test needs its id after my scope has
    // ended.
    FsMeeting meeting;
    {
        auto s = t.scope();
        ScheduleMeetingState state;
        // The uid is enough to invite someone; the rest of the user is left unset.
        FsUser bobUser;
        bobUser.uid = bobUid();
        state.addInvitees({bobUser});
        state.setTitle(QStringLiteral("Tumour board"));
        QSignalSpy scheduled(&state, &ScheduleMeetingState::scheduled);
        state.scheduleForLater();
        ASSERT_TRUE(waitFor([&] { return scheduled.size() == 1; }));
        meeting = scheduled.first().at(0).value<FsMeeting>();
        // Only the start of the text is fixed, since the date that follows depends on the clock.
        EXPECT_TRUE(ScheduleMeetingState::scheduledText(meeting).startsWith(
            QStringLiteral("Scheduled \"Tumour board\" for ")));
    }
    auto b = bob().scope();
    // Empty until the first answer, which keeps "no answer yet" apart from "an empty list".
    std::optional<QList<FsMeeting>> upcoming;
    // The subscription is kept in a variable so that the listener lives through the wait. The
    // listener writes to `upcoming` by reference; declared after it, the subscription is destroyed
    // first.
    const base::Subscription sub = MeetingsRepo::instance().watchUpcoming().listen(
        [&](const QList<FsMeeting>& m) { upcoming = m; });
    ASSERT_TRUE(waitFor([&] { return upcoming && upcoming->size() == 1; }));
    EXPECT_EQ(upcoming->first().id, meeting.id);
    EXPECT_EQ(upcoming->first().status, FsMeetingStatus::Scheduled);
}

// The "Scheduled … / Copy link" bar stays until dismissed, but not past the meeting: once it
// is cancelled the bar goes, and the cancel sheet promises nothing this desktop cannot do.
TEST_F(ScheduleTest, TheScheduledBarGoesWhenTheMeetingIsCancelled) {
    openNavigator();
    auto s = t.scope();
    auto* page = new ScheduleMeetingScreen;
    (void)nav->pushPage(page);
    settle();
    page->state().setTitle(QStringLiteral("Tumour board"));
    QSignalSpy scheduled(&page->state(), &ScheduleMeetingState::scheduled);
    page->state().scheduleForLater();
    ASSERT_TRUE(waitFor([&] { return scheduled.size() == 1; }));
    const FsMeeting meeting = scheduled.first().at(0).value<FsMeeting>();
    ASSERT_TRUE(waitFor([&] { return snackText().startsWith(QStringLiteral("Scheduled ")); }));
    // Checked before the button is used, as its text is read through the pointer on the next line.
    ASSERT_NE(nav->snackBars().currentBar()->actionButton(), nullptr);
    EXPECT_EQ(nav->snackBars().currentBar()->actionButton()->text(), QStringLiteral("Copy link"));
    settle();
    EXPECT_TRUE(snackText().startsWith(QStringLiteral("Scheduled ")));  // it stays

    EXPECT_FALSE(MeetingTexts::cancelNotice(meeting).contains(QStringLiteral("push")));
    // Cancelled through the repo and not through the page, so the bar has to go because of the
    // change in the backend.
    await(MeetingsRepo::instance().cancel(meeting.id));
    ASSERT_TRUE(waitFor([&] { return !nav->snackBars().isShowing(); }));
}

// The invite picker lists the phone book each time it opens: Bob is invited from the first,
// and the two openings after it still list him, as already in.
TEST_F(ScheduleTest, TheInvitePickerListsThePhoneBookEveryTimeItOpens) {
    openNavigator();
    // Bob needs an account for his phone book entry to lead to someone who can be invited.
    bob();
    auto s = t.scope();
    t.platform().contacts->setPermission(platform::ContactsPermission::granted,
                                         platform::ContactsPermission::granted);
    // The row's title is the name from the phone book, not the one in Bob's account.
    t.platform().contacts->setContacts({platform::DeviceContact{QStringLiteral("Bob (ward 4)"),
                                                                {QStringLiteral("+15550000002")}}});
    auto* page = new ScheduleMeetingScreen;
    (void)nav->pushPage(page);
    settle();
    // The first round invites Bob, the second finds him already in and closes without choosing,
    // and the third opens after such a close.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        // Started without waiting for its result, because the test has to work the picker while it
        // is open.
        base::runDetached(page->openInvitePicker(), QStringLiteral("[test] invite "));
        ContactPickerScreen* picker = nullptr;
        ASSERT_TRUE(waitFor([&] {
            // Until the picker has been pushed, the top page is still the scheduling page; the
            // cast then gives null and the wait goes on.
            picker = qobject_cast<ContactPickerScreen*>(nav->topPage());
            return picker && !picker->model().isLoading();
        }));
        settle();
        const QList<PickerRow> rows = picker->model().rows();
        // On failure the picker's own hint is printed, which tells why the list came out empty.
        ASSERT_EQ(rows.size(), 1) << picker->emptyHint()->text().toStdString();
        EXPECT_EQ(rows.first().title, QStringLiteral("Bob (ward 4)"));
        EXPECT_EQ(rows.first().alreadyIn, round > 1);
        if (round == 1) {
            QListView* list = picker->list();
            // List views take their mouse events on the viewport, and visualRect is given in the
            // viewport's coordinates.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(list->model()->index(0, 0)).center());
            ASSERT_TRUE(picker->confirmButton()->isVisible());
            picker->confirmButton()->click();
        } else {
            // Closing without a choice must leave the invitees as they were, so the check below
            // expects Bob after every round.
            nav->pop();
        }
        ASSERT_TRUE(waitFor([&] { return nav->topPage() == page; }));
        EXPECT_EQ(page->state().inviteeIds(), QSet<QString>{bobUid()});
    }
}

}  // namespace
