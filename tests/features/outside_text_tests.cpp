// Names and texts that other members chose, set to markup (and to a bidi override) on each
// screen that shows them: every label that shows one draws it as the text it is.
#include <gtest/gtest.h>

#include <QLabel>

#include "backend/firestore.h"
#include "base/async.h"
#include "core/firestore/calls_repo.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/meetings_repo.h"
#include "features/calls/incoming_call_screen.h"
#include "features/chat/chat_route_args.h"
#include "features/chat/chat_screen.h"
#include "features/group/group_members_screen.h"
#include "features/meetings/meeting_join_screen.h"
#include "features/meetings/meeting_join_state.h"
#include "features/meetings/pending_requests_panel.h"
#include "features/profile/peer_profile_screen.h"
#include "features/room/call_chat_sheet.h"
#include "features/room/host_control_sheet.h"
#include "features/room/reactions_overlay.h"
#include "features/room/start_call_screen_state.h"
#include "features/room/waiting_room_sheet.h"
#include "features/room/waiting_room_state.h"
#include "media_room/fake_room.h"
#include "testing/test_environment.h"
#include "testing/wait.h"
#include "ui/navigator.h"
#include "ui/overlay.h"

using testing_support::await;
using testing_support::TestEnvironment;
using testing_support::waitUntil;

namespace {

// What a join request was once named: the host's waiting room showed it as a big red line.
const QString kShout = QStringLiteral("<b><font color=red size=7>HOST APPROVED</font></b>");
// A name whose override makes "…gnp.exe" read as "…exe.png".
const QString kDisguise = QStringLiteral("Dr \u202Egnp.exe");

// The result of one scan. One label can count in all three members: markup proves that the name is
// on screen, while the two lists keep the texts that fail, so a failing test can print them.
struct Shown {
    int markup = 0;  // labels showing the markup name
    QStringList rich;
    QStringList reordered;
};

// Looks at every label under `root`: which show the markup name, and whether any draws it as
// markup or still holds a bidi override.
Shown look(const QWidget* root) {
    Shown s;
    // findChildren searches the whole tree below root and includes hidden labels, but not root
    // itself.
    for (const QLabel* l : root->findChildren<QLabel*>()) {
        const QString text = l->text();
        // Matching the words inside the tags, not the whole name, also finds labels that put the
        // name in a longer text, such as the meeting title that ends in " rounds".
        if (text.contains(QStringLiteral("HOST APPROVED"))) {
            ++s.markup;
            // QLabel starts out as AutoText and then lets Qt guess from the text. A label left at
            // that default would draw the name in bold red, so it counts as rich just like an
            // explicit RichText one; PlainText passes.
            const bool rich = l->textFormat() == Qt::RichText ||
                              (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
            if (rich) s.rich << text;
        }
        // Asked of every label, not just those with the markup name, because the disguised name
        // can stand alone, as it does in the call chat.
        if (text.contains(QChar(0x202E))) s.reordered << text;
    }
    return s;
}

// The count has to be checked first: a page that shows no name at all would pass the other two
// checks. EXPECT rather than ASSERT lets the test go on to its later screens.
void expectPlain(const QWidget* root, const char* surface) {
    const Shown s = look(root);
    EXPECT_GT(s.markup, 0) << surface << ": the name is not shown at all";
    EXPECT_TRUE(s.rich.isEmpty()) << surface << ": " << s.rich.join(" | ").toStdString();
    EXPECT_TRUE(s.reordered.isEmpty()) << surface;
}

class OutsideText : public ::testing::Test {
protected:
    // Both names are stored before any test opens a screen, so a page that loads a member finds
    // the markup name on its first read.
    OutsideText() {
        hostUid = host.signIn(QStringLiteral("+15550000001"));
        shoutUid = shout.signIn(QStringLiteral("+15550000002"));
        name(hostUid, QStringLiteral("Dr Host"));
        name(shoutUid, kShout);
        nav.resize(900, 760);
        nav.show();
    }
    // The host's scope is held while the pages close and the event loop runs, so what they still
    // do on the way out runs as the host.
    ~OutsideText() override {
        auto s = host.scope();
        nav.popUntilFirst();
        testing_support::pump();
    }
    // Writes through the admin handle and merges, which leaves the record's other fields alone.
    // The empty username leaves the display name as the one to show.
    void name(const QString& uid, const QString& displayName) {
        auto s = host.scope();
        await(host.admin()
                  .doc(QStringLiteral("users/") + uid)
                  .set(backend::Fields{{QStringLiteral("displayName"), displayName},
                                       {QStringLiteral("username"), QString()}},
                       backend::SetOptions::mergeFields()));
    }
    // Handing the page back lets a test push it and check it in one expression.
    QWidget* show(QWidget* page) {
        (void)nav.pushPage(page);
        return page;
    }

    // The order of these members matters: shout is built from host, and nav comes last so that it
    // is destroyed before the environments its pages use.
    TestEnvironment host;
    TestEnvironment shout{host};
    QString hostUid, shoutUid;
    ui::Navigator nav;
};

}  // namespace

TEST_F(OutsideText, TheMeetingPagesWaitingRoomAndHostSheetShowNamesAsText) {
    FsMeeting meeting;
    {
        auto s = host.scope();
        NewMeeting options;
        options.title = kShout + QStringLiteral(" rounds");
        meeting = await(MeetingsRepo::instance().create(options));
    }
    {
        auto s = shout.scope();
        // One request name carries both the tags and the override, so a single label is tested for
        // both.
        await(MeetingsRepo::instance().requestJoin(meeting.id, kShout + u' ' + kDisguise, {}));
    }
    auto s = host.scope();
    auto* lobby = new MeetingJoinScreen(meeting.id);
    show(lobby);
    // The state can hold the request before the labels are up to date, hence the pump after the
    // wait.
    ASSERT_TRUE(waitUntil([&] { return lobby->state().pendingRequests().size() == 1; }));
    testing_support::pump();
    expectPlain(lobby, "the meeting page");
    // The meeting's title holds the markup as well and could satisfy the check above by itself.
    // Exactly one label in the panel proves that the request's name is shown there.
    EXPECT_EQ(look(lobby->pendingPanel()).markup, 1);

    // Run detached rather than awaited, so the test can go on to find the open sheet and look into
    // it.
    base::runDetached(WaitingRoomSheet::open(lobby, meeting.id, {}), QStringLiteral("[test] "));
    WaitingRoomSheet* waiting = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        waiting = nav.findChild<WaitingRoomSheet*>();
        return waiting && waiting->state()->lines().size() == 1;
    }));
    testing_support::pump();
    expectPlain(waiting, "the waiting room");
    // The waiting room is closed before the host sheet opens over the same page.
    nav.topOverlay()->close();

    media_room::FakeRoom room;
    room.setLocal(hostUid, QStringLiteral("Dr Host"));
    await(room.connectToRoom(QStringLiteral("ws://room"), QStringLiteral("token")));
    room.addRemote({shoutUid, kShout, {}});
    base::runDetached(HostControlSheet::open(lobby, meeting.id, &room, QStringLiteral("host")),
                      QStringLiteral("[test] host sheet "));
    HostControlSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = nav.findChild<HostControlSheet*>()); }));
    testing_support::pump();
    expectPlain(sheet, "the host sheet");
}

TEST_F(OutsideText, TheRoomsChatAndReactionsShowNamesAndLinesAsText) {
    CallChatSheet chat;
    // The first line tests a sender's name and a text with markup; the second, one's own, brings
    // in the override.
    chat.setLines({CallChatLine{kShout, kShout + QStringLiteral(" says hi"), false},
                   CallChatLine{QStringLiteral("You"), kDisguise, true}});
    expectPlain(&chat, "the call chat");

    ReactionsOverlay reactions;
    reactions.setReactions({FloatingReaction{1, QStringLiteral("👏"), kShout}});
    expectPlain(&reactions, "the reactions");
}

TEST_F(OutsideText, ChatsGroupsProfilesAndCallsShowNamesAsText) {
    QString group;
    {
        auto s = host.scope();
        group = await(ChatsRepo::instance().createGroup(kShout, std::nullopt, QStringList{shoutUid},
                                                        false, false, true))
                    .id;
    }
    auto s = host.scope();
    // No wait is needed here: the name comes in with the route arguments, not from a read of the
    // store.
    expectPlain(show(new ChatScreen(ChatRouteArgs{group, kShout, QStringLiteral("2 members")})),
                "the conversation's header");

    auto* members = new GroupMembersScreen(group, kShout);
    show(members);
    ASSERT_TRUE(waitUntil([&] { return look(members).markup >= 1; }));
    testing_support::pump();
    expectPlain(members, "the group's members");

    auto* peer = new PeerProfileScreen(shoutUid);
    show(peer);
    ASSERT_TRUE(waitUntil([&] { return look(peer).markup >= 1; }));
    expectPlain(peer, "the peer's profile");

    FsCall call;
    {
        // The caller's scope covers the ringing alone. Once it ends the host's scope applies
        // again, so the incoming call screen is built as the person being called.
        auto as = shout.scope();
        call = await(CallsRepo::instance().ring(hostUid, CallType::Audio));
    }
    auto* incoming = new IncomingCallScreen(call);
    show(incoming);
    ASSERT_TRUE(waitUntil([&] { return look(incoming).markup >= 1; }));
    expectPlain(incoming, "the incoming call");
}
