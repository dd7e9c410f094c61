// The wide layout's conversation pane when the chat it shows goes away: a group deleted from
// its members page while its conversation was open beside the list, then left for another chat
// and another tab, as the member who once corrupted the heap did it.
#include <gtest/gtest.h>

#include "backend/firestore.h"
#include "core/firestore/chats_repo.h"
#include "core/navigation/route_paths.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "features/group/group_members_route_args.h"
#include "features/group/group_members_screen.h"
#include "features/home/home_screen.h"
#include "features/home/home_state.h"
#include "features/home_support.h"
#include "testing/wait.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"

namespace {

using home_testing::HomeTest;
using testing_support::await;

class WidePane : public HomeTest {};

}  // namespace

TEST_F(WidePane, LeavingAGroupDeletedWhileItsConversationWasOpenBesideTheList) {
    bob();
    QString groupId;
    QString directId;
    {
        auto s = t.scope();
        groupId =
            await(ChatsRepo::instance().createGroup(QStringLiteral("Ward 7"), std::nullopt,
                                                    QStringList{bobUid()}, false, false, true))
                .id;
        await(ChatsRepo::instance().sendText(groupId, QStringLiteral("Rounds at nine")));
        directId = await(ChatsRepo::instance().createOrGetDirect(bobUid())).id;
    }
    HomeScreen* home = openHome(QSize(1100, 720));
    ASSERT_NE(home, nullptr);
    home->onSelectChat(groupId, QStringLiteral("Ward 7"), QStringLiteral("2 members"));
    settle();
    ASSERT_NE(qobject_cast<ChatScreen*>(home->detailContent()), nullptr);

    // The members page, from the conversation's header, and its "Delete group".
    (void)nav->push(route_paths::kGroupMembers,
                    GroupMembersRouteArgs{groupId, QStringLiteral("Ward 7")}.toExtra());
    settle();
    auto* members = qobject_cast<GroupMembersScreen*>(nav->topPage());
    ASSERT_NE(members, nullptr);
    ui::IconButton* remove = nullptr;
    for (ui::IconButton* b : members->findChildren<ui::IconButton*>()) {
        if (b->toolTip() == QLatin1String("Delete group")) remove = b;
    }
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(waitFor([&] { return remove->isEnabled(); }));
    remove->click();
    ASSERT_TRUE(waitFor([&] { return topOverlay() != nullptr; }));
    answerDialog(1);
    // The members page goes back to the list only once the group is deleted.
    ASSERT_TRUE(waitFor([&] { return nav->topPage() == home; }));
    settle();

    // Away to another chat, to another tab and back: the deleted group's page goes.
    home->onSelectChat(directId, QStringLiteral("Bob"), QString());
    settle();
    home->state().selectTab(HomeState::Calls);
    settle();
    home->state().selectTab(HomeState::Chats);
    settle();
    auto* shown = qobject_cast<ChatScreen*>(home->detailContent());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->state().args().chatId, directId);
}
