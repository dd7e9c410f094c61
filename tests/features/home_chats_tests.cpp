// The chats tab against the embedded backend: unread counts from two members' messages, the
// list with Saved Messages first, opening the self chat, the search (also when a look-up
// fails), and the action sheet's operations with their confirmations and failures.

#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QPointer>

#include "backend/firestore.h"
#include "backend/local/engine.h"
#include "backend/local/local_backend.h"
#include "base/clock.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/firestore_paths.h"
#include "features/chat/chat_route_args.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/widgets/composer.h"
#include "features/chat/widgets/composer_notice.h"
#include "features/chat/widgets/unknown_contact_banner.h"
#include "features/home/detail_placeholder.h"
#include "features/home/documents_page.h"
#include "features/home/home_screen.h"
#include "features/home/home_services.h"
#include "features/home/tabs/chat_actions.h"
#include "features/home/tabs/chat_list_model.h"
#include "features/home/tabs/chats_tab.h"
#include "features/home/tabs/docs_state.h"
#include "features/home/tabs/docs_tab.h"
#include "features/home/tabs/unread_counter.h"
#include "features/home_support.h"
#include "testing/wait.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/navigator.h"

namespace {

using home_testing::HomeTest;
using testing_support::await;

QStringList strings(const backend::Value& value) {
    QStringList out;
    for (const backend::Value& v : value.toArray()) out.append(v.toString());
    return out;
}

class ChatsTabTest : public HomeTest {
protected:
    // A direct chat of Alice and Bob in which Bob has written `fromBob` messages.
    QString directChatWithBob(int fromBob) {
        bob();
        const QString chatId = [&] {
            auto s = t.scope();
            return await(ChatsRepo::instance().createOrGetDirect(bobUid())).id;
        }();
        for (int i = 0; i < fromBob; ++i) sendAsBob(chatId, QStringLiteral("from Bob %1").arg(i));
        return chatId;
    }
    FsMessage sendAsBob(const QString& chatId, const QString& text) {
        t.advance(base::Millis(1000));
        auto s = bob().scope();
        return await(ChatsRepo::instance().sendText(chatId, text));
    }
    FsMessage sendAsMe(const QString& chatId, const QString& text) {
        t.advance(base::Millis(1000));
        auto s = t.scope();
        return await(ChatsRepo::instance().sendText(chatId, text));
    }
    // A group Bob created (he is its admin) with Alice as a member.
    QString groupByBob(const QString& title) {
        QString id;
        {
            auto s = bob().scope();
            id = await(ChatsRepo::instance().createGroup(title, std::nullopt, QStringList{me},
                                                         false, false, true))
                     .id;
        }
        sendAsBob(id, QStringLiteral("welcome"));
        return id;
    }
    int rowOf(ChatListModel& model, const QString& chatId) {
        for (int i = 0; i < model.rowCount(); ++i) {
            if (!model.isSavedRow(i) && model.rowAt(i).chat->id == chatId) return i;
        }
        return -1;
    }
    ChatsTab* homeChats(QSize size = QSize(420, 760)) {
        HomeScreen* home = openHome(size);
        return home ? home->chatsTab() : nullptr;
    }
    int messageCount(const QString& chatId) {
        auto s = t.scope();
        const backend::QuerySnapshot snap =
            await(t.admin().collection("chats/" + chatId + "/messages").get());
        return int(snap.size());
    }
    backend::DocumentSnapshot adminGet(const QString& path) {
        auto s = t.scope();
        return await(t.admin().doc(path).get());
    }
};

TEST_F(ChatsTabTest, UnreadCountsOthersMessagesAfterMyReadMark) {
    const QString chatId = directChatWithBob(2);
    sendAsMe(chatId, QStringLiteral("mine never count"));
    auto s = t.scope();
    std::optional<int> count;
    UnreadCounter counter(chatId, [&](std::optional<int> n) { count = n; });
    ASSERT_TRUE(waitFor([&] { return count == 2; })) << count.value_or(-1);

    const FsMessage last = sendAsBob(chatId, QStringLiteral("third"));
    ASSERT_TRUE(waitFor([&] { return count == 3; }));
    t.advance(base::Millis(1000));
    await(ChatsRepo::instance().markRead(chatId, last.id));
    ASSERT_TRUE(waitFor([&] { return count == 0; })) << count.value_or(-1);

    sendAsBob(chatId, QStringLiteral("after the mark"));
    ASSERT_TRUE(waitFor([&] { return count == 1; }));
}

TEST_F(ChatsTabTest, AChatWithoutMyMemberDocumentCountsFromTheYear2000) {
    bob();
    {
        auto s = t.scope();
        backend::WriteBatch batch = t.admin().batch();
        const backend::Fields chat{{"type", "group"},
                                   {"title", "Imported"},
                                   {"memberIds", QStringList{me, bobUid()}},
                                   {"createdBy", bobUid()}};
        batch.set(t.admin().doc("chats/imported"), chat);
        const base::DateTime old = home_testing::local(2001, 3, 1, 12, 0);
        for (int i = 0; i < 3; ++i) {
            const backend::Fields m{{"senderId", i == 2 ? me : bobUid()},
                                    {"body", "x"},
                                    {"type", "text"},
                                    {"createdAt", old + base::Micros(qint64(i) * 1000000)}};
            batch.set(t.admin().doc(QStringLiteral("chats/imported/messages/m%1").arg(i)), m);
        }
        await(batch.commit());
    }
    auto s = t.scope();
    std::optional<int> count;
    UnreadCounter counter(QStringLiteral("imported"), [&](std::optional<int> n) { count = n; });
    ASSERT_TRUE(waitFor([&] { return count.has_value(); }));
    EXPECT_EQ(count, 2);
}

TEST_F(ChatsTabTest, TheListShowsSavedMessagesFirstThenChatsByNewestMessageWithTheirCounts) {
    const QString older = directChatWithBob(1);
    const QString carol = addUser(QStringLiteral("+15550000003"), QStringLiteral("Carol Diaz"),
                                  QStringLiteral("carol"));
    QString newer;
    {
        auto s = t.scope();
        newer = await(ChatsRepo::instance().createOrGetDirect(carol)).id;
    }
    sendAsMe(newer, QStringLiteral("hello Carol"));
    sendAsBob(older, QStringLiteral("second from Bob"));  // Bob's chat is the newest now

    ChatsTab* tab = homeChats();
    ASSERT_NE(tab, nullptr);
    ChatListModel& model = tab->listModel();
    ASSERT_TRUE(waitFor([&] { return model.rowCount() == 3; }));
    EXPECT_TRUE(model.isSavedRow(0));
    EXPECT_EQ(model.rowAt(1).chat->id, older);
    EXPECT_EQ(model.rowAt(2).chat->id, newer);
    EXPECT_EQ(tab->view(), ChatsTab::View::List);

    // Rows on screen count their unread messages and read their peers.
    ASSERT_TRUE(
        waitFor([&] { return model.unreadAt(1) == 2 && model.tileAt(1).peer.has_value(); }));
    EXPECT_EQ(model.unreadAt(2), 0);
    EXPECT_EQ(model.tileAt(1).title({}), QStringLiteral("+15550000002"));
    EXPECT_TRUE(tab->countedChats().contains(older));

    // A new message moves its row to the top without replacing the others.
    sendAsMe(newer, QStringLiteral("again"));
    ASSERT_TRUE(waitFor([&] { return model.rowAt(1).chat->id == newer; }));
    EXPECT_EQ(model.rowAt(2).chat->id, older);
    EXPECT_EQ(model.unreadAt(2), 2);  // the count stayed with its row
}

// The documents page opened from home follows home's chat list: it adds the listeners of its
// chats' messages and none for the list itself.
TEST_F(ChatsTabTest, TheDocumentsPageSharesHomesChatList) {
    const QString chatId = directChatWithBob(1);
    HomeScreen* home = openHome();
    ASSERT_NE(home, nullptr);
    ChatsTab* tab = home->chatsTab();
    ASSERT_TRUE(waitFor([&] { return tab->countedChats() == QStringList{chatId}; }));
    settle();
    backend::local::Engine& engine = t.backend().engine();
    const int before = engine.listenerCount();

    home->onMenuChoice(QStringLiteral("docs"));
    settle();
    auto* page = qobject_cast<DocumentsPage*>(nav->topPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(
        waitFor([&] { return page->docs()->state().followedChats() == QStringList{chatId}; }));
    EXPECT_EQ(engine.listenerCount(), before + 1);  // the one chat's messages

    nav->pop();
    settle();
    EXPECT_EQ(engine.listenerCount(), before);
}

TEST_F(ChatsTabTest, TappingSavedMessagesCreatesTheSelfChatAndOpensIt) {
    ChatsTab* tab = homeChats(QSize(900, 700));
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitFor([&] { return tab->view() == ChatsTab::View::List; }));
    ASSERT_EQ(tab->listModel().rowCount(), 1);  // no chats: the saved row alone
    tab->activateRow(0);
    auto* home = qobject_cast<HomeScreen*>(nav->topPage());
    ASSERT_TRUE(waitFor([&] { return home->state().selectedChat().has_value(); }));
    const HomeState::SelectedChat chat = *home->state().selectedChat();
    EXPECT_EQ(chat.title, QStringLiteral("Saved Messages"));
    EXPECT_EQ(chat.subtitle, QStringLiteral("Notes to yourself"));
    const backend::DocumentSnapshot doc = adminGet(QStringLiteral("chats/") + chat.chatId);
    ASSERT_TRUE(doc.exists());
    EXPECT_EQ(doc.get("type").toString(), QStringLiteral("self"));
}

// Saved Messages the list already knows opens the same chat however often it is tapped.
TEST_F(ChatsTabTest, TappingSavedMessagesAgainOpensTheSameChat) {
    QString saved;
    {
        auto s = t.scope();
        saved = await(ChatsRepo::instance().createOrGetSelfChat()).id;
    }
    ChatsTab* tab = homeChats(QSize(900, 700));
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitFor([&] { return tab->state().selfChat().has_value(); }));
    auto* home = qobject_cast<HomeScreen*>(nav->topPage());
    for (int tap = 1; tap <= 3; ++tap) {
        SCOPED_TRACE(tap);
        tab->activateRow(0);
        settle();
        ASSERT_TRUE(home->state().selectedChat().has_value());
        EXPECT_EQ(home->state().selectedChat()->chatId, saved);
    }
}

TEST_F(ChatsTabTest, TappingAChatHandsOverItsTitleAndPresence) {
    const QString chatId = directChatWithBob(1);
    const QString group = groupByBob(QStringLiteral("Journal club"));
    ChatsTab* tab = homeChats(QSize(900, 700));
    ASSERT_NE(tab, nullptr);
    ChatListModel& model = tab->listModel();
    ASSERT_TRUE(waitFor(
        [&] { return rowOf(model, chatId) > 0 && model.tileAt(rowOf(model, chatId)).peer; }));
    auto* home = qobject_cast<HomeScreen*>(nav->topPage());
    tab->activateRow(rowOf(model, chatId));
    EXPECT_EQ(home->state().selectedChat(),
              (HomeState::SelectedChat{chatId, "+15550000002", "last seen recently"}));
    tab->activateRow(rowOf(model, group));
    EXPECT_EQ(home->state().selectedChat(),
              (HomeState::SelectedChat{group, "Journal club", "2 members"}));
}

TEST_F(ChatsTabTest, SearchResultsMatchPeersAndLeaveOutSavedMessages) {
    const QString chatId = directChatWithBob(1);
    groupByBob(QStringLiteral("Journal club"));
    {
        auto s = t.scope();
        await(ChatsRepo::instance().createOrGetSelfChat());
    }
    ChatsTab* tab = homeChats();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitFor([&] { return tab->listModel().rowCount() == 3; }));

    tab->setFilter(QStringLiteral("BOB"));
    ASSERT_TRUE(waitFor([&] { return tab->view() == ChatsTab::View::Results; }));
    ASSERT_EQ(tab->resultsModel().rowCount(), 1);
    EXPECT_EQ(tab->resultsModel().rowAt(0).chat->id, chatId);

    tab->setFilter(QStringLiteral("journal"));
    ASSERT_TRUE(waitFor([&] { return tab->view() == ChatsTab::View::Results; }));
    EXPECT_EQ(tab->resultsModel().rowCount(), 1);

    tab->setFilter(QStringLiteral("Saved"));
    ASSERT_TRUE(waitFor([&] { return tab->view() == ChatsTab::View::NoMatch; }));
    EXPECT_EQ(tab->noMatchText(), QStringLiteral("No chats match \"saved\""));

    tab->setFilter(QString());
    EXPECT_EQ(tab->view(), ChatsTab::View::List);
}

// The home screen's services with a users look-up that always fails.
class FailingLookups final : public HomeServices {
public:
    std::optional<QString> currentUid() override { return inner.currentUid(); }
    QCoro::Task<std::optional<FsUser>> fetchById(QString) override {
        throw backend::BackendError(QStringLiteral("unavailable"),
                                    QStringLiteral("unavailable: offline"));
        co_return std::nullopt;
    }
    base::Stream<std::optional<FsUser>> watchMe() override { return inner.watchMe(); }
    base::Stream<QList<FsStatus>> watchActiveStatuses() override {
        return inner.watchActiveStatuses();
    }
    void startBackgroundServices() override {}
    QWidget* wrapInOfflineBanner(QWidget* body) override { return body; }
    DefaultHomeServices inner;
};

TEST_F(ChatsTabTest, AFailingLookUpNeverLeavesTheSearchWaiting) {
    const QString chatId = directChatWithBob(1);
    t.env().provide<HomeServices>(std::make_shared<FailingLookups>());
    ChatsTab* tab = homeChats();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitFor([&] { return tab->listModel().rowCount() == 2; }));
    tab->setFilter(QStringLiteral("from bob"));  // the last message still matches
    ASSERT_TRUE(waitFor([&] { return tab->view() != ChatsTab::View::Resolving; }));
    EXPECT_EQ(tab->view(), ChatsTab::View::Results);
    EXPECT_EQ(tab->resultsModel().rowAt(0).chat->id, chatId);
    tab->setFilter(QStringLiteral("bob lee"));  // the peer's name is not known
    ASSERT_TRUE(waitFor([&] { return tab->view() != ChatsTab::View::Resolving; }));
    EXPECT_EQ(tab->view(), ChatsTab::View::NoMatch);
    // The row without its peer is titled by the chat.
    EXPECT_EQ(tab->listModel().tileAt(1).title({}), QStringLiteral("Chat"));
}

TEST_F(ChatsTabTest, MuteSetsTheEndOneYearFromEachTap) {
    const QString chatId = directChatWithBob(1);
    ChatsTab* tab = homeChats();
    ASSERT_NE(tab, nullptr);
    FsChat chat;
    chat.id = chatId;
    for (int tap = 0; tap < 2; ++tap) {
        t.advance(base::Millis(60000));
        const base::DateTime expected =
            base::Clock::instance().now() + std::chrono::seconds(31536000);
        {
            auto s = t.scope();
            await(tab->runAction(ChatAction::Mute, chat, bobUid(), QStringLiteral("Bob")));
        }
        const backend::DocumentSnapshot member = adminGet("chats/" + chatId + "/members/" + me);
        EXPECT_EQ(member.get("mutedUntil").asTimestamp()->toDateTime(), expected);
        EXPECT_EQ(snackText(), QStringLiteral("Muted."));
    }
}

// A muted chat says so on its row (the model's muted flag drives the bell and the grey count)
// and its menu offers "Unmute notifications", which lifts it.
TEST_F(ChatsTabTest, AMutedChatShowsItAndItsMenuUnmutes) {
    const QString chatId = directChatWithBob(2);
    ChatsTab* tab = homeChats();
    ASSERT_NE(tab, nullptr);
    ChatListModel& model = tab->listModel();
    ASSERT_TRUE(waitFor([&] { return rowOf(model, chatId) > 0; }));
    EXPECT_FALSE(model.mutedAt(rowOf(model, chatId)));
    FsChat chat;
    chat.id = chatId;
    auto s = t.scope();
    await(tab->runAction(ChatAction::Mute, chat, bobUid(), QStringLiteral("Bob")));
    ASSERT_TRUE(waitFor([&] { return model.mutedAt(rowOf(model, chatId)); }));
    EXPECT_EQ(model.unreadAt(rowOf(model, chatId)), 2);
    QStringList offered;
    for (const ChatActionEntry& e : ChatActions::entries(false, true, true)) offered << e.title;
    EXPECT_EQ(offered.first(), QStringLiteral("Unmute notifications"));
    EXPECT_FALSE(offered.contains(QStringLiteral("Mute notifications")));

    await(tab->runAction(ChatAction::Unmute, chat, bobUid(), QStringLiteral("Bob")));
    EXPECT_EQ(ChatActions::doneText(ChatAction::Unmute), QStringLiteral("Unmuted."));
    ASSERT_TRUE(waitFor([&] { return !model.mutedAt(rowOf(model, chatId)); }));
    EXPECT_FALSE(adminGet("chats/" + chatId + "/members/" + me).get("mutedUntil").asTimestamp());

    // A mute whose time has passed is no mute.
    {
        const backend::Fields past{
            {"mutedUntil", base::Clock::instance().now() - std::chrono::seconds(60)}};
        auto admin = t.scope();
        await(t.admin()
                  .doc("chats/" + chatId + "/members/" + me)
                  .set(past, backend::SetOptions{true}));
    }
    settle();
    EXPECT_FALSE(model.mutedAt(rowOf(model, chatId)));
}

TEST_F(ChatsTabTest, ClearAndDeleteAskFirstAndCancellingChangesNothing) {
    const QString chatId = directChatWithBob(2);
    ChatsTab* tab = homeChats();
    ASSERT_NE(tab, nullptr);
    FsChat chat;
    chat.id = chatId;

    auto s = t.scope();
    {
        auto task = tab->runAction(ChatAction::Clear, chat, bobUid(), QStringLiteral("Bob"));
        settle();
        auto* dialog = qobject_cast<ui::Dialog*>(topOverlay());
        ASSERT_NE(dialog, nullptr);
        answerDialog(0);
        await(std::move(task));
    }
    EXPECT_EQ(messageCount(chatId), 2);
    EXPECT_TRUE(snackText().isEmpty());

    {
        auto task = tab->runAction(ChatAction::Clear, chat, bobUid(), QStringLiteral("Bob"));
        settle();
        answerDialog(1);
        await(std::move(task));
    }
    EXPECT_EQ(messageCount(chatId), 0);
    EXPECT_EQ(snackText(), QStringLiteral("Chat cleared."));

    sendAsBob(chatId, QStringLiteral("back again"));
    {
        auto task = tab->runAction(ChatAction::Delete, chat, bobUid(), QStringLiteral("Bob"));
        settle();
        answerDialog(1);
        await(std::move(task));
    }
    EXPECT_TRUE(strings(adminGet("chats/" + chatId).get("deletedFor")).contains(me));
    ASSERT_TRUE(waitFor([&] { return rowOf(tab->listModel(), chatId) < 0; }));
}

TEST_F(ChatsTabTest, ClearingAGroupIsTheAdminsAndAMemberIsToldItFailed) {
    const QString group = groupByBob(QStringLiteral("Journal club"));
    sendAsMe(group, QStringLiteral("hello all"));
    ChatsTab* tab = homeChats();
    ASSERT_NE(tab, nullptr);
    FsChat chat;
    chat.id = group;
    chat.type = FsChatType::Group;
    {
        auto s = t.scope();
        auto task =
            tab->runAction(ChatAction::Clear, chat, std::nullopt, QStringLiteral("Journal club"));
        settle();
        answerDialog(1);
        await(std::move(task));
    }
    EXPECT_EQ(snackText(), QStringLiteral("Failed: You aren't allowed to do that."));
    EXPECT_EQ(messageCount(group), 2);

    // The admin may.
    {
        auto s = bob().scope();
        await(ChatActions::run(ChatAction::Clear, group, std::nullopt));
    }
    EXPECT_EQ(messageCount(group), 0);
}

TEST_F(ChatsTabTest, LeavingAGroupTakesMeOutOfItsMembers) {
    const QString group = groupByBob(QStringLiteral("Journal club"));
    ChatsTab* tab = homeChats();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitFor([&] { return rowOf(tab->listModel(), group) > 0; }));
    FsChat chat;
    chat.id = group;
    chat.type = FsChatType::Group;
    {
        auto s = t.scope();
        auto task =
            tab->runAction(ChatAction::Leave, chat, std::nullopt, QStringLiteral("Journal club"));
        settle();
        answerDialog(1);
        await(std::move(task));
    }
    EXPECT_EQ(snackText(), QStringLiteral("Left group."));
    const backend::DocumentSnapshot doc = adminGet("chats/" + group);
    EXPECT_FALSE(strings(doc.get("memberIds")).contains(me));
    EXPECT_TRUE(strings(doc.get("memberIds")).contains(bobUid()));
    EXPECT_FALSE(adminGet("chats/" + group + "/members/" + me).exists());
    ASSERT_TRUE(waitFor([&] { return rowOf(tab->listModel(), group) < 0; }));
}

TEST_F(ChatsTabTest, BlockingRecordsTheBlockAndHidesTheChat) {
    const QString chatId = directChatWithBob(1);
    ChatsTab* tab = homeChats();
    ASSERT_NE(tab, nullptr);
    FsChat chat;
    chat.id = chatId;
    {
        auto s = t.scope();
        auto task = tab->runAction(ChatAction::Block, chat, bobUid(), QStringLiteral("Bob"));
        settle();
        ASSERT_EQ(qobject_cast<ui::Dialog*>(topOverlay())->buttonCount(), 2);
        answerDialog(1);
        await(std::move(task));
    }
    EXPECT_EQ(snackText(), QStringLiteral("Contact blocked."));
    EXPECT_TRUE(adminGet("users/" + me + "/blocked/" + bobUid()).exists());
    EXPECT_TRUE(strings(adminGet("chats/" + chatId).get("deletedFor")).contains(me));
}

// In the home pane the conversation stays after a block from its banner: the dialog explains,
// the snack bar confirms, the banner goes and the composer gives way to "Unblock", which
// brings it back.
TEST_F(ChatsTabTest, BlockingFromTheConversationInTheHomePaneShowsAtOnce) {
    const QString chatId = directChatWithBob(1);
    HomeScreen* home = openHome(QSize(1100, 720));
    ASSERT_NE(home, nullptr);
    auto s = t.scope();
    home->onSelectChat(chatId, QStringLiteral("Bob Lee"), QString());
    settle();
    auto* chat = qobject_cast<ChatScreen*>(home->detailContent());
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(waitFor([&] { return chat->banner()->isVisible(); }));
    EXPECT_TRUE(chat->composer()->isVisible());

    chat->banner()->blockButton()->click();
    settle();
    auto* dialog = qobject_cast<ui::Dialog*>(topOverlay());
    ASSERT_NE(dialog, nullptr);
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(
        texts.contains(QStringLiteral("They won't be able to message or call you. You "
                                      "can unblock them later from Settings → Privacy.")))
        << texts.join(u'|').toStdString();
    answerDialog(1);
    ASSERT_TRUE(waitFor([&] { return chat->composerNotice()->isVisible(); }));
    EXPECT_EQ(snackText(), QStringLiteral("Contact blocked."));
    EXPECT_EQ(home->detailContent(), chat);
    EXPECT_FALSE(chat->banner()->isVisible());
    EXPECT_FALSE(chat->composer()->isVisible());
    EXPECT_EQ(chat->composerNotice()->text(), QStringLiteral("You blocked this contact."));
    EXPECT_TRUE(adminGet("users/" + me + "/blocked/" + bobUid()).exists());

    chat->composerNotice()->actionButton()->click();
    ASSERT_TRUE(waitFor([&] { return chat->composer()->isVisible(); }));
    EXPECT_FALSE(chat->composerNotice()->isVisible());
    EXPECT_TRUE(chat->banner()->isVisible());
    EXPECT_FALSE(adminGet("users/" + me + "/blocked/" + bobUid()).exists());
}

}  // namespace

// A group its admin deleted closes where a member has it open, as the admin's own does: the
// home pane goes back to its placeholder, a page of its own leaves the stack. Neither stays
// as an empty shell saying "you're no longer a member".
TEST_F(ChatsTabTest, ADeletedGroupClosesWhereItIsOpen) {
    HomeScreen* home = openHome(QSize(1100, 720));
    ASSERT_NE(home, nullptr);
    for (const bool inPane : {true, false}) {
        SCOPED_TRACE(inPane ? "in the home pane" : "as a page of its own");
        const QString id = groupByBob(QStringLiteral("Night shift"));
        QPointer<ChatScreen> chat;
        {
            auto s = t.scope();
            if (inPane) {
                home->onSelectChat(id, QStringLiteral("Night shift"), QString());
                settle();
                chat = qobject_cast<ChatScreen*>(home->detailContent());
            } else {
                ChatRouteArgs args;
                args.chatId = id;
                args.title = QStringLiteral("Night shift");
                (void)nav->push(QStringLiteral("/chat"), args.toExtra());
                settle();
                chat = qobject_cast<ChatScreen*>(nav->topPage());
            }
        }
        ASSERT_NE(chat, nullptr);
        ASSERT_TRUE(waitFor([&] { return chat->state().isGroup(); }));
        {
            auto s = bob().scope();
            await(ChatsRepo::instance().deleteGroup(id));
        }
        ASSERT_TRUE(waitFor([&] {
            settle();
            return chat.isNull();
        }));
        if (inPane) {
            EXPECT_EQ(home->detailContent(), home->detailPlaceholder());
            EXPECT_FALSE(home->state().selectedChat().has_value());
        } else {
            EXPECT_EQ(nav->topPage(), home);
        }
    }
}
