// Pictures of find user, the new chat picker, the new group form and the members page (as
// an admin and as a member), light and dark, for looking at; not a check. Run with
//   QT_QPA_PLATFORM=offscreen features_tests --gtest_also_run_disabled_tests
//       --gtest_filter='GroupGallery.*' (ZELQO_SHOTS names the folder; /tmp/group-shots else)
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabBar>

#include "backend/firestore.h"
#include "core/firestore/chats_repo.h"
#include "features/chat/find_user_screen.h"
#include "features/chat/find_user_state.h"
#include "features/chat/new_chat_picker.h"
#include "features/chat/phone_tab_state.h"
#include "features/chat/username_tab_state.h"
#include "features/group/group_members_screen.h"
#include "features/group/member_row_view.h"
#include "features/group/new_group_screen.h"
#include "testing/shots.h"
#include "testing/test_environment.h"
#include "testing/wait.h"
#include "ui/navigator.h"

using testing_support::await;
using testing_support::TestEnvironment;

namespace {

// Writes two documents through admin(): the profile under users/ and an entry under usernames/
// that leads from the name back to the uid. The user need not have signed in, which is how Bob and
// Dee come to exist here with plain ids.
void putUser(TestEnvironment& t, const QString& uid, const QString& phone, const QString& username,
             const QString& name) {
    auto scope = t.scope();
    await(t.admin()
              .doc("users/" + uid)
              .set({{"phoneE164", phone},
                    {"username", username},
                    {"displayName", name},
                    {"verified", true}}));
    await(t.admin().doc("usernames/" + username).set({{"uid", uid}}));
}

// Pushes the page on a fresh window of `who` and saves it in both themes.
void shoot(TestEnvironment& who, const QString& name, QWidget* page,
           const std::function<bool()>& ready = {}) {
    // An empty ready sets no condition for the picture. Pages that load data pass one, so that
    // they are not saved half filled.
    auto scope = who.scope();
    testing_support::Shots(QStringLiteral("/tmp/group-shots")).page(name, page, ready);
}

}  // namespace

TEST(GroupGallery, DISABLED_Screens) {
    TestEnvironment a;
    // Built from a, so both work on one store: Chen sees the group that Asha makes below.
    TestEnvironment c(a);
    const QString ua = a.signIn(QStringLiteral("+15550000001"));
    const QString uc = c.signIn(QStringLiteral("+15550000003"));
    putUser(a, ua, QStringLiteral("+15550000001"), QStringLiteral("asha"),
            QStringLiteral("Asha Rao"));
    putUser(a, uc, QStringLiteral("+15550000003"), QStringLiteral("chen"),
            QStringLiteral("Chen Li"));
    putUser(a, QStringLiteral("bob"), QStringLiteral("+919876543210"), QStringLiteral("bob_smith"),
            QStringLiteral("Dr Bob Smith"));
    putUser(a, QStringLiteral("dee"), QStringLiteral("+919812345678"), QStringLiteral("dee"),
            QStringLiteral("Dee Patel"));

    {
        auto* find = new FindUserScreen;
        // The field gives the text seen in the picture and the state gets the same text for the
        // search. lookupNow starts the search without the pause that follows typing.
        find->usernameField()->setText(QStringLiteral("@Bob_Smith"));
        find->state().usernameTab().setText(QStringLiteral("@Bob_Smith"));
        find->state().usernameTab().lookupNow();
        // The picture waits for the result card's data. "@Bob_Smith" finds the stored "bob_smith",
        // because the query drops the @ and the capitals.
        shoot(a, QStringLiteral("find-user"), find,
              [find] { return find->state().usernameTab().found().has_value(); });
    }
    {
        auto* find = new FindUserScreen;
        find->tabBar()->setCurrentIndex(1);
        // No profile above has this number, so the search ends in a message instead of a user, and
        // the condition below waits for that message.
        find->phoneField()->setText(QStringLiteral("9876500000"));
        find->state().phoneTab().setText(QStringLiteral("9876500000"));
        find->state().phoneTab().lookupNow();
        shoot(a, QStringLiteral("find-user-phone"), find,
              [find] { return find->state().phoneTab().message().has_value(); });
    }
    shoot(a, QStringLiteral("new-chat-picker"), new NewChatPicker);
    {
        auto* form = new NewGroupScreen;
        form->nameField()->setText(QStringLiteral("Cardiology residents"));
        shoot(a, QStringLiteral("new-group"), form);
    }

    QString chatId;
    {
        auto scope = a.scope();
        // Asha makes the group and is its admin. With the three others it has four members, the
        // count that loaded waits for.
        chatId = await(ChatsRepo::instance().createGroup(
                           QStringLiteral("Cardiology residents"), std::nullopt,
                           {uc, QStringLiteral("bob"), QStringLiteral("dee")}, false, false, true))
                     .id;
        // Puts a paused member among the rows. The pause runs for an hour on the clock of the
        // scope, so it is still running when the pictures are taken.
        await(ChatsRepo::instance().setMemberRole(
            chatId, QStringLiteral("dee"), FsGroupMember::kPaused,
            base::Clock::instance().now() + std::chrono::hours(1)));
    }
    // Makes the ready check for a members page. The row count is tested before last() is called,
    // which must not happen on an empty list. A last label that starts with an ellipsis still
    // counts as loading, so the names are in place before the picture is saved. The screen is
    // captured as a bare pointer and must be alive whenever the check runs.
    auto loaded = [](GroupMembersScreen* s) {
        return [s] {
            return s->state().isLoaded() && s->rowViews().size() == 4 &&
                   !s->rowViews().last()->data().label.startsWith(u'…');
        };
    };
    {
        // The screen is constructed here, before shoot enters its own scope, so the scope is
        // needed for the constructor too.
        auto scope = a.scope();
        auto* members = new GroupMembersScreen(chatId, QStringLiteral("Cardiology residents"));
        shoot(a, QStringLiteral("members-admin"), members, loaded(members));
    }
    {
        // The same page seen by Chen, who has no admin role in this group.
        auto scope = c.scope();
        auto* members = new GroupMembersScreen(chatId, QStringLiteral("Cardiology residents"));
        shoot(c, QStringLiteral("members-member"), members, loaded(members));
    }
    // An admin's menu on a member's row, naming the member, opened in each theme as a member
    // opens it (the sheet takes its colours when it opens).
    testing_support::forEachTheme([&](const QString& theme) {
        auto scope = a.scope();
        ui::Navigator nav;
        nav.resize(420, 760);
        nav.show();
        auto* members = new GroupMembersScreen(chatId, QStringLiteral("Cardiology residents"));
        (void)nav.pushPage(members, ui::PageOptions{ui::PageTransition::None});
        // A failure here leaves the lambda for this theme, not the whole test.
        ASSERT_TRUE(testing_support::waitUntil(loaded(members)));
        // The task ends when the menu closes, so it is held rather than awaited; awaiting it now
        // would wait for a sheet that nobody closes.
        QCoro::Task<> menu = members->openMenu(uc);
        ASSERT_TRUE(testing_support::waitUntil([&] { return nav.topOverlay() != nullptr; }));
        testing_support::pump();
        testing_support::Shots(QStringLiteral("/tmp/group-shots"))
            .save(QStringLiteral("members-menu-") + theme, &nav);
        // Closing the sheet lets the menu task finish. It is awaited before nav and the members
        // page are destroyed at the end of the lambda.
        nav.pop();
        await(std::move(menu));
    });
}
