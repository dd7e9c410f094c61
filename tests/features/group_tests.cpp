/*
 * Tests finding users and running groups through their state classes, mostly without widgets, on a
 * local store. Pure rules such as sorting, menus and texts are called directly with made-up
 * members. The other tests sign users in, write profiles through admin() and wait for the state
 * objects to settle. Environments built from another one share its store, which is how one member
 * sees what another did. Code that acts for a member runs in that member's scope, so the scope in
 * force decides whose rights apply.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/fs_chat.h"
#include "core/firestore/users_repo.h"
#include "features/chat/chat_route_args.h"
#include "features/chat/find_user_state.h"
#include "features/chat/find_user_texts.h"
#include "features/chat/phone_tab_state.h"
#include "features/chat/username_tab_state.h"
#include "features/group/group_members_state.h"
#include "features/group/member_row_view.h"
#include "features/group/new_group_state.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using testing_support::await;
using testing_support::pump;
using testing_support::TestEnvironment;
using testing_support::waitUntil;

namespace {

// Sets just the uid and the role; cases that need a pause fill in pausedUntil themselves.
FsGroupMember memberOf(const char* uid, const char* role) {
    FsGroupMember m;
    m.uid = QString::fromLatin1(uid);
    m.role = QString::fromLatin1(role);
    return m;
}

// Keeps the order of the list, so comparing the result checks the sorting and not just the
// membership.
QStringList uidsOf(const QList<FsGroupMember>& members) {
    QStringList out;
    for (const FsGroupMember& m : members) out << m.uid;
    return out;
}

// Writes the profile and the usernames/ entry that leads from the name to the uid. The name is the
// document's id and is used as given, so pass it in lower case, the form that a typed query is
// turned into.
void putUser(TestEnvironment& t, const QString& uid, const QString& phone,
             const QString& username) {
    auto scope = t.scope();
    await(t.admin()
              .doc("users/" + uid)
              .set({{"phoneE164", phone},
                    {"username", username},
                    {"displayName", ""},
                    {"verified", true}}));
    await(t.admin().doc("usernames/" + username).set({{"uid", uid}}));
}

TEST(GroupMembers, AdminsComeFirstThenUserIds) {
    // Just the admin role ranks higher. The members with the roles "member", "paused" and none are
    // mixed by uid, so a, c, e follow the admins b and d.
    const QList<FsGroupMember> sorted = GroupMembersState::sorted(
        {memberOf("e", "member"), memberOf("d", "admin"), memberOf("a", ""), memberOf("b", "admin"),
         memberOf("c", "paused")});
    EXPECT_EQ(uidsOf(sorted), (QStringList{"b", "d", "a", "c", "e"}));
}

TEST(GroupMembers, TheMenuOffersWhatTheViewerMayDo) {
    // A fixed time is handed to menuFor, so the pause cases do not depend on a running clock.
    const base::DateTime now = base::DateTime::fromMillisecondsSinceEpoch(1'000'000);
    FsGroupMember paused = memberOf("p", "paused");
    paused.pausedUntil = now + std::chrono::hours(1);
    FsGroupMember expired = memberOf("x", "paused");
    // The role still says "paused" although the time has passed, so the role alone cannot tell
    // whether a pause is in force.
    expired.pausedUntil = now - std::chrono::minutes(1);
    using A = MemberAction;
    // Whose row it is comes first: on their own row even an admin gets just Leave. On another's
    // row a viewer who is not an admin gets nothing, and for an admin the target's role and pause
    // time choose the entries.
    const struct {
        const char* name;
        FsGroupMember member;
        bool mine;
        bool iAmAdmin;
        QList<MemberAction> menu;
    } cases[] = {
        {"own row", memberOf("me", "admin"), true, true, {A::Leave}},
        {"own row as a member", memberOf("me", "member"), true, false, {A::Leave}},
        {"a member on another's row", memberOf("o", "member"), false, false, {}},
        {"a member",
         memberOf("o", "member"),
         false,
         true,
         {A::MakeAdmin, A::PauseHour, A::PauseDay, A::Remove, A::Block}},
        {"no role",
         memberOf("o", ""),
         false,
         true,
         {A::MakeAdmin, A::PauseHour, A::PauseDay, A::Remove, A::Block}},
        // never paused: a pause would replace the admin role
        {"another admin",
         memberOf("o", "admin"),
         false,
         true,
         {A::RemoveAdmin, A::Remove, A::Block}},
        {"paused", paused, false, true, {A::MakeAdmin, A::Unpause, A::Remove, A::Block}},
        {"a pause that ended",
         expired,
         false,
         true,
         {A::MakeAdmin, A::PauseHour, A::PauseDay, A::Remove, A::Block}},
        // not a member: no admin rights for them, only the row's removal
        {"banned", memberOf("o", "banned"), false, true, {A::Remove}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GroupMembersState::menuFor(c.member, c.mine, c.iAmAdmin, now), c.menu) << c.name;
    }
    // The same two members at the same moment: the end time, not the role, separates them, which
    // is why the expired one is offered new pauses instead of Unpause.
    EXPECT_TRUE(paused.isPausedAt(now));
    EXPECT_FALSE(expired.isPausedAt(now));
}

TEST(FindUser, NumbersAndInvitationLinks) {
    EXPECT_EQ(find_user::e164("91", "9876543210"), QStringLiteral("+919876543210"));
    EXPECT_EQ(find_user::e164("91", "09876543210"),
              QStringLiteral("+9109876543210"));  // the trunk zero stays
    // The dash, the space and the letter are dropped, which leaves 98765.
    EXPECT_EQ(PhoneTabState::digitsOf(QStringLiteral("98-76 5a")), QStringLiteral("98765"));
    // The text holds characters that have a meaning in a link. An & left as it is would end the
    // body after "a", so it has to become %26, as = becomes %3D and ? becomes %3F.
    const QUrl sms =
        find_user::smsUri(QStringLiteral("+919876543210"), QStringLiteral("Hey — join? a&b=c"));
    EXPECT_EQ(sms.toString(QUrl::FullyEncoded),
              QStringLiteral("sms:+919876543210?body=Hey%20%E2%80%94%20join%3F%20a%26b%3Dc"));
    EXPECT_TRUE(
        find_user::contactInviteText(QStringLiteral("Ravi"), QStringLiteral("https://get.example"))
            .startsWith(QStringLiteral("Hey Ravi — let's chat")));
    EXPECT_TRUE(find_user::phoneInviteText(QStringLiteral("https://get.example"))
                    .endsWith(QStringLiteral("Install it: https://get.example")));
    EXPECT_EQ(NewGroupState::addedText(1), QStringLiteral("Added 1 member"));
    EXPECT_EQ(NewGroupState::addedText(2), QStringLiteral("Added 2 members"));
}

class FindUserTest : public ::testing::Test {
protected:
    // Bob never signs in; he exists as a profile and a username that the searches can find.
    // Signing in comes first because reads fail for a user who is signed out.
    void SetUp() override {
        myUid = me.signIn(QStringLiteral("+15550000001"));
        putUser(me, QStringLiteral("bob"), QStringLiteral("+919876543210"),
                QStringLiteral("bob_smith"));
    }
    TestEnvironment me;
    QString myUid;
};

// My own username found: the chat opened is Saved Messages, never a chat of two that holds
// me with somebody else; and a call to myself is not placed.
TEST_F(FindUserTest, MyOwnUsernameOpensSavedMessages) {
    putUser(me, myUid, QStringLiteral("+15550000001"), QStringLiteral("meera"));
    auto scope = me.scope();
    // This chat also has me as a member. If Saved Messages were looked up as any direct chat that
    // holds me, this one could be opened instead, and the check of memberIds below would show Bob.
    await(ChatsRepo::instance().createOrGetDirect(QStringLiteral("bob")));
    UsernameTabState tab;
    tab.setText(QStringLiteral("@meera"));
    tab.lookupNow();
    ASSERT_TRUE(waitUntil([&] { return !tab.isBusy(); }));
    ASSERT_TRUE(tab.found());

    FindUserState find;
    // The spies are attached before openChat, so a signal sent during the call is recorded too.
    QSignalSpy navigated(&find, &FindUserState::navigate);
    QSignalSpy notices(&find, &FindUserState::notice);
    find.openChat(*tab.found());
    // QSignalSpy::wait sees just the signals that arrive after it starts. The count is tested
    // first, or a signal that was already sent would lead to a timeout.
    ASSERT_TRUE(navigated.count() > 0 || navigated.wait());
    const ChatRouteArgs args = ChatRouteArgs::from(navigated.at(0).at(1));
    EXPECT_EQ(args.title, QStringLiteral("Saved Messages"));
    // Reads the stored chat itself, because the title alone does not prove who its members are.
    const backend::DocumentSnapshot chat = await(me.admin().doc("chats/" + args.chatId).get());
    QStringList members;
    for (const backend::Value& v : chat.get("memberIds").toArray()) members << v.toString();
    EXPECT_EQ(members, QStringList{myUid});

    find.placeVoiceCall(*tab.found());
    ASSERT_TRUE(notices.count() > 0 || notices.wait());
    EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("That's you."));
    // The one navigation is that of openChat; the refused call added none.
    EXPECT_EQ(navigated.count(), 1);
}

TEST_F(FindUserTest, UsernamesAreCheckedAndSearchedAfterTheLastKeystroke) {
    auto scope = me.scope();
    UsernameTabState tab;
    // Spaces are trimmed, the @ is dropped and capitals become small letters, to match the stored
    // names.
    EXPECT_EQ(UsernameTabState::queryOf(QStringLiteral("  @Bob_Smith ")),
              QStringLiteral("bob_smith"));

    // A burst of keystrokes: only the last text is searched, 350 ms after it.
    for (const char* text : {"@B", "@Bo", "@Bob", "@Bob_Smith"}) {
        tab.setText(QString::fromLatin1(text));
        me.advance(base::Millis(200));
    }
    // 800 ms have passed since the first keystroke, but just 200 ms since the last. A wait that
    // was not restarted by each keystroke would have searched by now; the next 150 ms complete the
    // 350.
    EXPECT_EQ(tab.lastQuery(), QString());
    me.advance(base::Millis(150));
    EXPECT_EQ(tab.lastQuery(), QStringLiteral("bob_smith"));
    ASSERT_TRUE(waitUntil([&] { return !tab.isBusy(); }));
    ASSERT_TRUE(tab.found());
    EXPECT_EQ(tab.found()->uid, QStringLiteral("bob"));

    // One letter clears the result without a read; a name outside the rule is nobody's.
    tab.setText(QStringLiteral("b"));
    tab.lookupNow();
    EXPECT_FALSE(tab.found());
    EXPECT_FALSE(tab.isBusy());
    // These get the same answer as a name nobody holds, with the text as typed. A slash would
    // otherwise add a level to the document path, and Firestore does not allow ".." as a document
    // id. "ab" shows that two letters already give an answer, where one letter just clears the
    // result.
    for (const char* bad : {"a/b", "..", "ab", "x.y.z"}) {
        tab.setText(QString::fromLatin1(bad));
        tab.lookupNow();
        ASSERT_TRUE(waitUntil([&] { return !tab.isBusy(); }));
        EXPECT_EQ(tab.error(), QStringLiteral("No user with @") + QString::fromLatin1(bad)) << bad;
    }
    tab.setText(QStringLiteral("nobody_here"));
    tab.lookupNow();
    ASSERT_TRUE(waitUntil([&] { return !tab.isBusy(); }));
    EXPECT_EQ(tab.error(), QStringLiteral("No user with @nobody_here"));
}

TEST_F(FindUserTest, AFailedSearchCanBeRetriedAndAStaleOneIsDropped) {
    auto scope = me.scope();
    UsernameTabState tab;
    me.signOut();  // reads now fail
    tab.setText(QStringLiteral("bob_smith"));
    tab.lookupNow();
    ASSERT_TRUE(waitUntil([&] { return !tab.isBusy(); }));
    ASSERT_TRUE(tab.error());
    EXPECT_FALSE(tab.found());
    me.signIn(QStringLiteral("+15550000001"));
    // The text has not changed since the failure. A look-up that skipped repeated queries would
    // leave the old error standing, and there would be no way to retry.
    tab.lookupNow();  // the same text again
    ASSERT_TRUE(waitUntil([&] { return !tab.isBusy(); }));
    EXPECT_TRUE(tab.found());

    // A newer query wins over the one still in flight.
    tab.setText(QStringLiteral("nobody_here"));
    // No events are pumped between the two look-ups, so the first is still open when the second
    // replaces it.
    tab.lookupNow();
    tab.setText(QStringLiteral("bob_smith"));
    tab.lookupNow();
    ASSERT_TRUE(waitUntil([&] { return !tab.isBusy(); }));
    // The tab is already done with the newer query. The extra time gives the older answer a chance
    // to arrive, and if it were applied it would replace Bob with "No user".
    pump(20);
    EXPECT_TRUE(tab.found());
    EXPECT_FALSE(tab.error());
}

TEST_F(FindUserTest, PhoneNumbersAreSearchedWithTheCountry) {
    auto scope = me.scope();
    PhoneTabState tab;
    tab.setText(QStringLiteral("98765"));
    tab.lookupNow();
    // The search was refused before it began, so there is no number and nothing to wait for.
    EXPECT_FALSE(tab.searched());  // five digits are not searched
    tab.setText(QStringLiteral("9876543210"));
    tab.lookupNow();
    // No country was chosen, so the 91 in front comes from the tab's starting country.
    EXPECT_EQ(tab.searched(), QStringLiteral("+919876543210"));
    ASSERT_TRUE(waitUntil([&] { return !tab.isBusy(); }));
    ASSERT_TRUE(tab.found());
    tab.setText(QStringLiteral("9876500000"));
    tab.lookupNow();
    ASSERT_TRUE(waitUntil([&] { return !tab.isBusy(); }));
    EXPECT_EQ(
        tab.message(),
        QStringLiteral("No Zelqo user with +919876500000. They haven't installed the app yet."));
}

// Four members on one store: A makes a group with B and C, B made admin adds D, C (not an
// admin) is refused the removal of B, A renames the group and changes its photo and B sees both.
TEST(GroupScenario, ThreeMembersRunAGroup) {
    TestEnvironment a;
    // The others are built from a and share its store, but each signs in as a separate user.
    TestEnvironment b(a);
    TestEnvironment c(a);
    TestEnvironment d(a);
    const QString ua = a.signIn(QStringLiteral("+15550000001"));
    const QString ub = b.signIn(QStringLiteral("+15550000002"));
    const QString uc = c.signIn(QStringLiteral("+15550000003"));
    const QString ud = d.signIn(QStringLiteral("+15550000004"));
    // A user with nothing but a uid is enough for creating a group and for adding to it.
    auto fsUser = [](const QString& uid) {
        FsUser u;
        u.uid = uid;
        return u;
    };

    GroupDraft draft;
    draft.name = QStringLiteral("Cardiology");
    QString chatId;
    {
        auto scope = a.scope();
        const QVariantMap extra = await(NewGroupState::create(draft, {fsUser(ub), fsUser(uc)}));
        chatId = extra.value("chatId").toString();
        // The count includes the creator: A plus the two who were chosen.
        EXPECT_EQ(extra.value("subtitle"), QStringLiteral("3 members"));
    }
    for (TestEnvironment* who : {&b, &c}) {
        auto scope = who->scope();
        // Declared before the subscription, so the listener is gone before the list it writes to
        // is destroyed.
        QList<FsChat> chats;
        auto sub = ChatsRepo::instance().watchMyChats().listen(
            [&](const QList<FsChat>& list) { chats = list; });
        ASSERT_TRUE(waitUntil([&] { return chats.size() == 1; }));
        EXPECT_EQ(chats.first().title, QStringLiteral("Cardiology"));
    }

    // Held by pointer so that it can be ended and entered again while asA lives on. It is reset
    // before B and C act, so their scopes are not nested in A's.
    auto scopeA = std::make_unique<base::Environment::Scope>(a.env());
    GroupMembersState asA(chatId, QStringLiteral("Cardiology"));
    asA.start();
    ASSERT_TRUE(waitUntil([&] { return asA.isLoaded() && asA.members().size() == 3; }));
    EXPECT_TRUE(asA.amAdmin());
    // B needs this role for the next step, in which B adds D, and it is checked again at the end.
    EXPECT_TRUE(await(asA.run(MemberAction::MakeAdmin, ub)));
    scopeA.reset();

    {
        auto scope = b.scope();
        EXPECT_EQ(await(NewGroupState::add(chatId, {fsUser(ud)})),
                  QStringLiteral("Added 1 member"));
    }
    {
        auto scope = c.scope();
        GroupMembersState asC(chatId, QStringLiteral("Cardiology"));
        // Connected before start, so a notice sent while loading would be counted too and break
        // the check for exactly one.
        QStringList notices;
        QObject::connect(&asC, &GroupMembersState::notice, &asC,
                         [&](const QString& t) { notices << t; });
        asC.start();
        // Four members means that B's addition of D has reached C's view.
        ASSERT_TRUE(waitUntil([&] { return asC.isLoaded() && asC.members().size() == 4; }));
        EXPECT_FALSE(asC.amAdmin());
        // The menu offers C nothing on B's row, so the action is run directly: the refusal must
        // not depend on the menu hiding the entry. It comes back as false together with one
        // notice.
        EXPECT_FALSE(await(asC.run(MemberAction::Remove, ub)));
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices.first(),
                  QStringLiteral("Couldn't remove member: Only group admins can do this."));
    }

    // The folder is deleted with this object, so it has to live until changePhoto has finished
    // with the file.
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("g.jpg"));
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(photo, "JPEG"));
    // asA was started earlier under the same environment and is used again, so A's scope has to be
    // entered once more.
    scopeA = std::make_unique<base::Environment::Scope>(a.env());
    // The spaces around the name must not be stored; B reads it without them below.
    EXPECT_TRUE(await(asA.rename(QStringLiteral("  Cardiology ward  "))));
    EXPECT_TRUE(await(asA.changePhoto(photo)));
    scopeA.reset();

    auto scope = b.scope();
    // Given the old name on purpose of the check below: the new one can then come just from the
    // store. The wait is for the photo, which was changed after the name.
    GroupMembersState asB(chatId, QStringLiteral("Cardiology"));
    asB.start();
    ASSERT_TRUE(waitUntil([&] { return asB.isLoaded() && asB.avatarUrl().has_value(); }));
    EXPECT_EQ(asB.groupName(), QStringLiteral("Cardiology ward"));
    EXPECT_TRUE(asB.avatarUrl()->startsWith(QStringLiteral("file:")));
    EXPECT_TRUE(asB.amAdmin());
    // A, B, C and D: C's refused removal left B in the group.
    EXPECT_EQ(asB.memberCount(), 4);
}

}  // namespace

// A paused member's row stays alive for the pause: the admin's taps open its menu (with
// "Unpause posting"), the member's own opens "Leave this group"; the end time stands where
// the "more" icon was. Another member's row has no menu.
TEST(GroupMembers, APausedMembersRowOpensItsMenu) {
    TestEnvironment a;
    TestEnvironment b(a);
    TestEnvironment c(a);
    const QString ua = a.signIn(QStringLiteral("+15550000001"));
    const QString ub = b.signIn(QStringLiteral("+15550000002"));
    const QString uc = c.signIn(QStringLiteral("+15550000003"));
    QString chatId;
    {
        auto scope = a.scope();
        chatId = await(ChatsRepo::instance().createGroup(QStringLiteral("Ward"), std::nullopt,
                                                         {ub, uc}, false, false, true))
                     .id;
        // Counted on the test clock, so the pause does not run out while the three viewers are
        // checked.
        await(ChatsRepo::instance().setMemberRole(chatId, ub, FsGroupMember::kPaused,
                                                  a.clock().now() + std::chrono::hours(1)));
    }
    struct Viewer {
        TestEnvironment* who;
        bool opensMenu;
        QList<MemberAction> menu;
    };
    // One paused row seen by three people: the admin, the paused member and an uninvolved member.
    // Block and Remove are the admin's, and Leave is the member's own.
    const Viewer viewers[] = {
        {&a,
         true,
         {MemberAction::MakeAdmin, MemberAction::Unpause, MemberAction::Remove,
          MemberAction::Block}},
        {&b, true, {MemberAction::Leave}},
        {&c, false, {}},
    };
    for (const Viewer& v : viewers) {
        auto scope = v.who->scope();
        GroupMembersState state(chatId, QStringLiteral("Ward"));
        state.start();
        ASSERT_TRUE(waitUntil([&] { return state.isLoaded() && state.members().size() == 3; }));
        std::optional<MemberRowData> paused;
        // Found by uid rather than by position, because the order depends on roles and ids.
        for (const MemberRowData& row : state.rows()) {
            if (row.uid == ub) paused = row;
        }
        ASSERT_TRUE(paused);
        EXPECT_TRUE(paused->paused);
        EXPECT_EQ(paused->opensMenu, v.opensMenu);
        // The menu is worked out separately from the row's opensMenu, so the two are checked to
        // agree for each viewer.
        EXPECT_EQ(GroupMembersState::menuFor(*state.member(ub), ub == state.myUid(),
                                             state.amAdmin(), v.who->clock().now()),
                  v.menu);
        MemberRowView view;
        // A view without a layout needs a size of its own, so that the click at (20, 20) falls
        // inside it.
        view.resize(360, 64);
        view.setData(*paused);
        // The icon is absent even where the menu opens, so the click below has to work on the row
        // itself.
        EXPECT_FALSE(view.showsMoreIcon());
        QSignalSpy asked(&view, &MemberRowView::menuRequested);
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, 20));
        // For the uninvolved member the click must send nothing at all, not a request for an empty
        // menu.
        EXPECT_EQ(asked.size(), v.opensMenu ? 1 : 0);
    }
}
