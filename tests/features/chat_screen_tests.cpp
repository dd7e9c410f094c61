/*
 * Runs whole conversation screens for two members, Asha and Ben, who share one store. A message is
 * sent or written to the store, comes back to the open screens through their live queries, and is
 * then checked in the screen's state, its rows or its composer. Work done in a member's name runs
 * while that member's scope is held, since the singletons such as ChatsRepo then act for that
 * member. Deliveries come later than the call that causes them, so the tests wait for a condition,
 * and pump the event loop before checking that something did not happen.
 */
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <functional>

#include "backend/firestore.h"
#include "backend/snapshots.h"
#include "backend/write_batch.h"
#include "base/clock.h"
#include "base/subscription.h"
#include "chat_support.h"
#include "core/firestore/chats_repo.h"
#include "core/uploads/upload_coordinator.h"
#include "core/views/contact_picker_screen.h"
#include "features/chat/chat_route_args.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/starred_messages_screen.h"
#include "features/chat/widgets/composer.h"
#include "features/chat/widgets/composer_notice.h"
#include "features/chat/widgets/mention_suggestions.h"
#include "features/chat/widgets/message_area.h"
#include "features/chat/widgets/message_list_view.h"
#include "features/chat/widgets/starred_list_view.h"
#include "features/chat/widgets/typing_line.h"
#include "features/group/group_add_members_screen.h"
#include "features/group/group_members_screen.h"
#include "features/group/member_row_view.h"
#include "features/profile/peer_info_sheet.h"
#include "features/profile/peer_profile_state.h"
#include "testing/wait.h"
#include "theme/app_theme.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/search_field.h"

using chat_testing::ScriptedChatServices;
using chat_testing::TwoMembers;
using testing_support::await;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

// A message without a body gets a visible marker instead of being left out, so positions in this
// list match the row numbers.
QStringList bodiesOf(const MessageListView& list) {
    QStringList out;
    for (int i = 0; i < list.rowCount(); ++i)
        out << list.rowAt(i)->message.body.value_or(QStringLiteral("<none>"));
    return out;
}

// Returns the first row of that type from the top, or nothing. Callers that wait for a row must
// check the result before they read from it.
std::optional<MessageRow> rowWithType(const MessageListView& list, FsMsgType type) {
    for (int i = 0; i < list.rowCount(); ++i) {
        if (list.rowAt(i)->message.type == type) return list.rowAt(i);
    }
    return std::nullopt;
}

}  // namespace

class ChatConversationTest : public TwoMembers {
protected:
    // Reads the mark from the member's document in the store, not from a screen. An empty string
    // means that no id has been stored.
    QString readMark(const QString& chatId, const QString& uid) {
        return stored(QStringLiteral("chats/%1/members/%2").arg(chatId, uid))
            .get(QStringLiteral("lastReadMessageId"))
            .asString()
            .value_or(QString());
    }

    // The chat as Ben's chat list shows it.
    std::optional<FsChat> inBensList(const QString& chatId) {
        auto scope = ben.scope();
        QList<FsChat> latest;
        // The subscription is declared after the list its callback writes to, so it is destroyed
        // first and cannot outlive that list. Pumping once lets the first delivery arrive.
        base::Subscription sub = ChatsRepo::instance().watchMyChats().listen(
            [&](const QList<FsChat>& chats) { latest = chats; });
        pump();
        for (const FsChat& c : latest) {
            if (c.id == chatId) return c;
        }
        return std::nullopt;
    }

    // Scripted uploads and lookups for `who` from here on.
    ScriptedChatServices& scriptServices(testing_support::TestEnvironment& who) {
        auto scope = who.scope();
        auto scripted = std::make_shared<ScriptedChatServices>();
        // The environment keeps a share of the scripted object, so the returned reference stays
        // good after this function ends. The tests call this before openChat, so that the screen
        // works with the scripted services from its first look-up.
        who.env().provide<ChatServices>(scripted);
        return *scripted;
    }
};

// The road of a message between two members on one store: Asha's text and attachment reach
// Ben's open conversation and his chat list, and his open screen takes the unread count of
// Asha's messages back to nothing.
TEST_F(ChatConversationTest,
       TextAndAttachmentReachThePeersOpenChatAndListAndHisReadMarkClearsTheCount) {
    const QString chatId = directChat();
    sendText(asha, chatId, QStringLiteral("Morning, bed 12 is back from theatre"));
    sendText(asha, chatId, QStringLiteral("Can you look at the drain?"));
    // Both messages count as unread until Ben opens the conversation. That makes the zero further
    // down the effect of his screen.
    EXPECT_EQ(unreadCount(ben, chatId), 2);

    ChatScreen* bens = openChat(ben, chatId, QStringLiteral("Asha"));
    ASSERT_NE(bens, nullptr);
    ASSERT_TRUE(waitUntil([&] { return bens->list()->rowCount() == 2; }));
    EXPECT_EQ(bens->messageArea()->shows(), MessageArea::Shows::List);
    EXPECT_EQ(unreadCount(ben, chatId), 0);

    ChatScreen* ashas = openChat(asha, chatId, QStringLiteral("Ben"));
    ASSERT_NE(ashas, nullptr);
    {
        auto scope = asha.scope();
        // Asha's clock moves on a second before each of her sends, to keep their times apart. The
        // order of the rows is checked below.
        asha.advance(std::chrono::seconds(1));
        // The blanks around the text are there on purpose: the list is expected to show "Drain
        // output is 40 ml" without them.
        ashas->composer()->setText(QStringLiteral("  Drain output is 40 ml  "));
        ashas->send();
        // The field empties within the call to send, without waiting for the store. A failed send
        // has to put the text back, which a later test checks.
        EXPECT_TRUE(ashas->composer()->text().isEmpty());
        asha.advance(std::chrono::seconds(1));
        const QByteArray scan(3000, 'x');
        await(ashas->state().uploadBytesAndSend(scan, QStringLiteral("drain-chart.pdf"),
                                                QStringLiteral("application/pdf"), FsMsgType::Doc));
    }
    // Ben may see the document's row before its file is uploaded, so the row count alone would end
    // the wait too early. The attachment's address marks the upload as finished.
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<MessageRow> doc = rowWithType(*bens->list(), FsMsgType::Doc);
        return bens->list()->rowCount() == 4 && doc && doc->message.attachmentUrl.has_value();
    }));
    // The fourth row is the document; it is left out here and checked by its own fields below.
    EXPECT_EQ(bodiesOf(*bens->list()).mid(0, 3),
              (QStringList{"Morning, bed 12 is back from theatre", "Can you look at the drain?",
                           "Drain output is 40 ml"}));
    const MessageRow doc = *rowWithType(*bens->list(), FsMsgType::Doc);
    EXPECT_EQ(doc.message.attachmentName, QStringLiteral("drain-chart.pdf"));
    EXPECT_FALSE(doc.mine);
    EXPECT_EQ(doc.message.uploadStatus, FsUploadStatus::Uploaded);

    const std::optional<FsChat> listed = inBensList(chatId);
    ASSERT_TRUE(listed.has_value());
    // The chat list names the kind of attachment and not the file, though the message itself
    // carries "drain-chart.pdf".
    EXPECT_EQ(listed->lastMessageBody, QStringLiteral("📄 Document"));

    // Ben's open screen marked the newest of Asha's messages read.
    ASSERT_TRUE(waitUntil([&] { return readMark(chatId, b) == doc.message.id; }));
    EXPECT_EQ(unreadCount(ben, chatId), 0);

    // And Asha sees her messages read by Ben.
    ASSERT_TRUE(waitUntil([&] {
        // Read follows from the tick rule: Ben's mark is now at or after the document's time, and
        // he is the one other member.
        const std::optional<MessageRow> mine = rowWithType(*ashas->list(), FsMsgType::Doc);
        return mine && mine->tick == TickState::Read;
    }));
}

TEST_F(ChatConversationTest,
       ReadMarksFollowTheNewestMessageOfSomeoneElseAndAreWrittenOnlyWhenItChanges) {
    const QString chatId = directChat();

    // Empty: the hint, and only the mark of the opening.
    ChatScreen* screen = openChat(asha, chatId);
    ASSERT_TRUE(
        waitUntil([&] { return screen->messageArea()->shows() == MessageArea::Shows::Empty; }));
    // The value is present but empty: opening wrote a mark while there was no message to name. No
    // value at all would mean that nothing had been marked, hence the spelled-out optional.
    EXPECT_EQ(screen->state().lastMarkedId(), std::optional<QString>(QString()));

    // Every message mine: the newest of mine.
    const FsMessage first = sendText(asha, chatId, QStringLiteral("one"));
    ASSERT_TRUE(waitUntil([&] { return screen->list()->rowCount() == 1; }));
    // Nobody else has written yet, so the rule falls back on the newest message, which is Asha's
    // own.
    EXPECT_EQ(screen->state().lastMarkedId(), first.id);

    // Ben's message is then the one, and stays it while I send more.
    const FsMessage his = sendText(ben, chatId, QStringLiteral("two"));
    ASSERT_TRUE(waitUntil([&] { return screen->list()->rowCount() == 2; }));
    EXPECT_EQ(screen->state().lastMarkedId(), his.id);
    sendText(asha, chatId, QStringLiteral("three"));
    ASSERT_TRUE(waitUntil([&] { return screen->list()->rowCount() == 3; }));
    // Her newer message "three" doesn't move the mark: the newest message of someone else is still
    // "two".
    EXPECT_EQ(screen->state().lastMarkedId(), his.id);
    EXPECT_EQ(readMark(chatId, a), his.id);
}

// Ben's conversation with Asha stays open under another page, then in a hidden window and a
// minimised one: what Asha sends meanwhile stays unread until the conversation is on screen.
TEST_F(ChatConversationTest, OnlyAConversationOnScreenMarksItsMessagesRead) {
    const QString chatId = directChat();
    ChatScreen* bens = openChat(ben, chatId, QStringLiteral("Asha"));
    ASSERT_NE(bens, nullptr);
    ui::Navigator* nav = ui::Navigator::of(bens);
    ASSERT_NE(nav, nullptr);
    ASSERT_TRUE(bens->state().onScreen());
    // Each case covers the conversation and brings it back in its own way, while the loop makes
    // the same checks for all three. The cases run on one screen in turn, so each must leave it on
    // screen with nothing unread for the next.
    const struct {
        const char* name;
        std::function<void()> cover;
        std::function<void()> uncover;
    } cases[] = {
        {"a page pushed over it",
         [&] {
             (void)nav->pushPage(new QWidget);
             // The page change is brought to its end at once, so the check of onScreen doesn't
             // fall in the middle of an animation.
             nav->finishTransition();
         },
         [&] {
             nav->pop();
             nav->finishTransition();
         }},
        {"its window hidden", [&] { nav->window()->hide(); }, [&] { nav->window()->show(); }},
        {"its window minimised", [&] { nav->window()->showMinimized(); },
         [&] { nav->window()->showNormal(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.cover();
        pump();
        EXPECT_FALSE(bens->state().onScreen());
        const FsMessage away = sendText(asha, chatId, QString::fromLatin1(c.name));
        // Waits until the message is in Ben's state. The live query still delivers under cover,
        // and without this wait the checks below would pass merely because nothing had arrived
        // yet.
        ASSERT_TRUE(waitUntil([&] {
            const QList<FsMessage>& shown = bens->state().messages();
            return !shown.isEmpty() && shown.last().id == away.id;
        }));
        // Gives a read mark that should not be written the chance to show itself before its
        // absence is checked.
        pump();
        EXPECT_NE(bens->state().lastMarkedId(), away.id);
        // Exactly one, because the round before ended with the count back at 0.
        EXPECT_EQ(unreadCount(ben, chatId), 1);
        c.uncover();
        pump();
        EXPECT_TRUE(bens->state().onScreen());
        // No new message is needed: coming back on screen marks what arrived meanwhile.
        ASSERT_TRUE(waitUntil([&] { return readMark(chatId, b) == away.id; }));
        EXPECT_EQ(unreadCount(ben, chatId), 0);
    }
}

// A history longer than the newest window: 250 of Asha's messages, a second apart, except four
// that share one time right at the window's edge ("m148" to "m151").
class ChatHistoryTest : public ChatConversationTest {
protected:
    static constexpr int kTotal = 250;

    void SetUp() override {
        chatId = directChat();
        // The history starts an hour back and covers a little over four minutes, so what a test
        // sends later is newer than all of it.
        const base::DateTime start = asha.clock().now() - std::chrono::hours(1);
        auto scope = asha.scope();
        backend::WriteBatch batch = asha.admin().batch();
        for (int i = 0; i < kTotal; ++i) {
            FsMessage m;
            m.senderId = a;
            // Padding to three digits ("m007") makes the order of the strings the order of the
            // numbers, which the sorted comparisons rely on.
            m.body = QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0'));
            m.type = FsMsgType::Text;
            // Messages 148 to 151 all get second 148 and the next one gets 152, so times stand
            // still there but never run backwards.
            m.createdAt = start + std::chrono::seconds(i >= 148 && i <= 151 ? 148 : i);
            // The body serves as the document id too, so a test can ask for a message by a known
            // name such as "m020".
            batch.set(asha.admin().doc(QStringLiteral("chats/%1/messages/%2").arg(chatId, *m.body)),
                      m.toMap());
        }
        await(batch.commit());
    }

    static QStringList expectedBodies(int from) {
        QStringList out;
        for (int i = from; i < kTotal; ++i)
            out << QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0'));
        return out;
    }
    // Messages with the same time have no order of their own, so the bodies are sorted before they
    // are compared. A missing or doubled message still shows up as a difference.
    static QStringList sortedBodies(const MessageListView& list) {
        QStringList bodies = bodiesOf(list);
        bodies.sort();
        return bodies;
    }

    QString chatId;
};

// Scrolling up loads the history a page at a time, each page in order before the rows shown,
// with the row in view standing where it stood; no message is missing or shown twice, the ones
// that share a time at a page's edge included. The pages stay live, and new messages still come.
TEST_F(ChatHistoryTest, ScrollingUpLoadsOlderPagesKeepingTheRowInViewWhereItIs) {
    ChatScreen* bens = openChat(ben, chatId, QStringLiteral("Asha"));
    ASSERT_NE(bens, nullptr);
    MessageListView* list = bens->list();
    ChatScreenState& state = bens->state();
    // The screen opens with the newest window alone; older messages must not be there before
    // anyone scrolls.
    ASSERT_TRUE(waitUntil([&] { return list->rowCount() == ChatsRepo::kMessagesLimit; }));
    EXPECT_EQ(bodiesOf(*list).last(), QStringLiteral("m249"));
    EXPECT_FALSE(state.historyComplete());

    const auto scrollUp = [&](int expectedRows) {
        // Near the top, the way a member's wheel gets there.
        list->verticalScrollBar()->setValue(list->viewport()->height() / 2);
        // Row rectangles are measured from the top of the viewport, so the first row whose bottom
        // is above 0 is the topmost one at least partly in view.
        const int firstInView = [&] {
            for (int i = 0; i < list->rowCount(); ++i) {
                if (list->rowRect(list->rowAt(i)->id()).bottom() > 0) return i;
            }
            return -1;
        }();
        // The row is remembered by id, because the older rows inserted before it change its
        // number.
        const QString anchor = list->rowAt(firstInView)->id();
        const int anchorTop = list->rowRect(anchor).top();
        // An ASSERT inside a lambda leaves just the lambda. The test goes on after a failed
        // scroll, so later failures may be consequences of the first one reported here.
        ASSERT_TRUE(waitUntil([&] { return list->rowCount() == expectedRows; }));
        // Compared to the pixel: the rows added above must be balanced by the scroll position, or
        // the text would jump under the reader.
        EXPECT_EQ(list->rowRect(anchor).top(), anchorTop);
    };
    // The expected count is the window, one page and 2 more. Four messages share the time at the
    // window's edge, and those not yet loaded must come along without being lost or doubled.
    scrollUp(ChatsRepo::kMessagesLimit + ChatScreenState::kHistoryPage + 2);
    EXPECT_EQ(state.historyPages(), 1);
    // The second step reaches the beginning, so the row count is the whole history and no further
    // page is expected.
    scrollUp(kTotal);
    EXPECT_TRUE(state.historyComplete());
    EXPECT_EQ(sortedBodies(*list), expectedBodies(0));
    EXPECT_EQ(bodiesOf(*list).mid(0, 3), (QStringList{"m000", "m001", "m002"}));
    // Neighbours may have equal times, so the order is checked with "less or equal"; a strict
    // comparison would fail among m148 to m151.
    for (int i = 1; i < list->rowCount(); ++i)
        ASSERT_LE(list->rowAt(i - 1)->message.createdAt, list->rowAt(i)->message.createdAt) << i;

    // A message of the oldest page takes Ben's star; Asha's new message comes after them all.
    {
        auto scope = ben.scope();
        await(state.toggleStar(*state.messageById(QStringLiteral("m003"))));
    }
    sendText(asha, chatId, QStringLiteral("and one more"));
    ASSERT_TRUE(waitUntil([&] { return list->rowCount() == kTotal + 1; }));
    EXPECT_EQ(bodiesOf(*list).last(), QStringLiteral("and one more"));
    // Row 3 is m003, since the first messages all have times of their own. It was loaded by the
    // last page, so its star appears only if that page still follows the store.
    ASSERT_TRUE(waitUntil([&] { return list->rowAt(3)->starred; }));
}

// A starred message far back in the history opens at its place: the conversation loads back
// to it and shows it. Off until the opening at a message is mended: the row is not shown yet.
TEST_F(ChatHistoryTest, AStarredOldMessageOpensAtItsPlace) {
    sendText(asha, chatId, QStringLiteral("latest"));
    ChatScreen* first = openChat(ben, chatId, QStringLiteral("Asha"));
    ASSERT_NE(first, nullptr);
    auto scope = ben.scope();
    await(ChatsRepo::instance().toggleStar(chatId, QStringLiteral("m020"), true));
    ui::Navigator& nav = ui::Navigator::require(first);
    auto* starred = new StarredMessagesScreen;
    nav.pushPage(starred, ui::PageOptions{ui::PageTransition::None});
    auto* rows = starred->findChild<StarredListView*>();
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(waitUntil([&] { return rows->rows().size() == 1; }));
    // Emitting the view's signal stands in for a tap on the row and needs no coordinates.
    emit rows->activated(rows->rows().first());
    auto* opened = qobject_cast<ChatScreen*>(nav.topPage());
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened, first);
    EXPECT_EQ(opened->state().args().messageId, QStringLiteral("m020"));
    ASSERT_TRUE(waitUntil([&] {
        const QRect row = opened->list()->rowRect(QStringLiteral("m020"));
        return !row.isEmpty() && opened->list()->viewport()->rect().intersects(row);
    })) << opened->list()->rowCount()
        << " rows, m020 loaded " << opened->state().messageById(QStringLiteral("m020")).has_value()
        << " " << opened->list()->rowRect(QStringLiteral("m020")).y();
}

TEST_F(ChatConversationTest, GroupSendersAreLookedUpOnceAndAMissingOneStaysAnEllipsis) {
    const QString ghost = QStringLiteral("ghostuid0001");
    const QString chatId = group({b});
    // A member whose user document is missing.
    put(QStringLiteral("chats/%1/members/%2").arg(chatId, ghost),
        backend::Fields{{QStringLiteral("role"), QStringLiteral("member")}});
    sendText(ben, chatId, QStringLiteral("from ben"));
    sendText(ben, chatId, QStringLiteral("again from ben"));
    // Written straight to the store, since the missing user has no session to send from.
    put(QStringLiteral("chats/%1/messages/ghostmsg").arg(chatId),
        backend::Fields{{QStringLiteral("senderId"), ghost},
                        {QStringLiteral("body"), QStringLiteral("from nobody")},
                        {QStringLiteral("type"), QStringLiteral("text")},
                        {QStringLiteral("createdAt"),
                         backend::Timestamp::fromDateTime(base::Clock::instance().now())}});
    sendText(asha, chatId, QStringLiteral("mine"));

    ScriptedChatServices& services = scriptServices(asha);
    ChatScreen* screen = openChat(asha, chatId, QStringLiteral("Ward 4"));
    // All four rows can be there while look-ups are still running. Waiting for the pending senders
    // to clear makes the labels below final, the ellipsis included.
    ASSERT_TRUE(waitUntil([&] {
        return screen->list()->rowCount() == 4 && screen->state().pendingSenders().isEmpty();
    }));
    const MessageListView& list = *screen->list();
    // Ben's number (not in Asha's phone book), the missing user's ellipsis, none for mine.
    EXPECT_EQ(list.rowAt(0)->senderLabel, QStringLiteral("+15550000002"));
    EXPECT_EQ(list.rowAt(1)->senderLabel, QStringLiteral("+15550000002"));
    EXPECT_EQ(list.rowAt(2)->senderLabel, QStringLiteral("…"));
    EXPECT_EQ(list.rowAt(3)->senderLabel, std::nullopt);
    // The missing user once, and nobody asked for me as a sender.
    EXPECT_EQ(services.lookedUp.count(ghost), 1);
    // The count is kept here so that the next message from Ben can be shown to cause no further
    // look-up.
    const int lookups = services.userLookups;

    sendText(ben, chatId, QStringLiteral("third from ben"));
    ASSERT_TRUE(waitUntil([&] { return screen->list()->rowCount() == 5; }));
    pump();
    EXPECT_EQ(services.userLookups, lookups);
    EXPECT_EQ(screen->list()->rowAt(4)->senderLabel, QStringLiteral("+15550000002"));
}

TEST_F(ChatConversationTest,
       AFailedLookupIsTriedAgainAtTheNextDeliveryAndADirectChatLooksUpNobody) {
    const QString chatId = group({b});
    sendText(ben, chatId, QStringLiteral("from ben"));
    ScriptedChatServices& services = scriptServices(asha);
    services.failLookups = true;
    ChatScreen* screen = openChat(asha, chatId, QStringLiteral("Ward 4"));
    // The row shows before the look-up ends. The wait needs the request for Ben made and nothing
    // pending, which is the moment after the failure.
    ASSERT_TRUE(waitUntil([&] {
        return screen->list()->rowCount() == 1 && services.lookedUp.contains(b) &&
               screen->state().pendingSenders().isEmpty();
    }));
    EXPECT_EQ(screen->list()->rowAt(0)->senderLabel, QStringLiteral("…"));
    // Each delivery may try again, so the number of failed attempts is recorded and not assumed to
    // be one. What counts is that exactly one more follows.
    const qsizetype failed = services.lookedUp.count(b);

    services.failLookups = false;
    sendText(ben, chatId, QStringLiteral("again"));
    ASSERT_TRUE(waitUntil([&] {
        return screen->list()->rowCount() == 2 && screen->state().senderNames().contains(b);
    }));
    EXPECT_EQ(services.lookedUp.count(b), failed + 1);
    // The first message is named too: the late answer also labels rows that were already on
    // screen.
    EXPECT_EQ(screen->list()->rowAt(0)->senderLabel, QStringLiteral("+15550000002"));
    closeChat(asha);

    const QString direct = directChat();
    sendText(ben, direct, QStringLiteral("hello"));
    ChatScreen* directScreen = openChat(asha, direct);
    ASSERT_TRUE(waitUntil([&] { return directScreen->list()->rowCount() == 1; }));
    pump();
    // A direct chat has a single other person, so its rows carry no sender label and no sender is
    // looked up.
    EXPECT_TRUE(directScreen->state().senderNames().isEmpty());
    EXPECT_TRUE(directScreen->state().pendingSenders().isEmpty());
    EXPECT_EQ(directScreen->list()->rowAt(0)->senderLabel, std::nullopt);
}

// One new message lays out one bubble; the rows before keep theirs.
TEST_F(ChatConversationTest, ANewMessageLaysOutOnlyItsOwnRow) {
    const QString chatId = directChat();
    for (int i = 0; i < 12; ++i) sendText(ben, chatId, QStringLiteral("message %1").arg(i));
    ChatScreen* screen = openChat(asha, chatId);
    ASSERT_TRUE(waitUntil([&] { return screen->list()->rowCount() == 12; }));
    // The bubble's address serves as its identity. If the row were laid out anew it would be
    // another object, even with the same content.
    const Bubble* before = screen->list()->bubbleFor(screen->list()->rowAt(0)->id());

    sendText(ben, chatId, QStringLiteral("one more"));
    ASSERT_TRUE(waitUntil([&] { return screen->list()->rowCount() == 13; }));
    EXPECT_EQ(screen->list()->lastLayoutCount(), 1);
    EXPECT_EQ(screen->list()->bubbleFor(screen->list()->rowAt(0)->id()), before);
}

TEST_F(ChatConversationTest, AFailedSendGivesTheTypedTextBack) {
    const QString chatId = directChat();
    ChatScreen* screen = openChat(asha, chatId);
    ASSERT_TRUE(
        waitUntil([&] { return screen->messageArea()->shows() == MessageArea::Shows::Empty; }));
    // Asha is no longer a member: the store refuses her message.
    put(QStringLiteral("chats/") + chatId,
        backend::Fields{{QStringLiteral("type"), QStringLiteral("direct")},
                        {QStringLiteral("memberIds"), QStringList{b}},
                        {QStringLiteral("createdBy"), b}});
    QString failure;
    // Connected before the send, so the signal can't be missed. The second argument is left out of
    // the check; the text given back is read from the composer itself.
    QObject::connect(&screen->state(), &ChatScreenState::sendFailed,
                     [&](const QString& error, const QString&) { failure = error; });
    {
        auto scope = asha.scope();
        screen->composer()->setText(QStringLiteral("Please review the scan"));
        screen->send();
    }
    ASSERT_TRUE(waitUntil([&] { return !failure.isEmpty(); }));
    // The refusal in words, without the backend's code.
    EXPECT_EQ(failure, QStringLiteral("Send failed: You can't send messages in this chat."));
    EXPECT_EQ(screen->composer()->text(), QStringLiteral("Please review the scan"));
}

// The group's rules show in place of the composer: a group where only admins post, and a
// pause until its end, when the composer comes back by itself.
TEST_F(ChatConversationTest, TheComposerSaysWhyAMemberMayNotPost) {
    // Asha creates the group and is its admin, so the same rule that stops Ben lets her write, as
    // the second half of this part shows.
    const QString news = as(asha, [&] {
                             return await(ChatsRepo::instance().createGroup(
                                 QStringLiteral("News"), std::nullopt, {b}, false, true, true));
                         }).id;
    const QString ward = group({b});
    ChatScreen* screen = openChat(ben, news, QStringLiteral("News"));
    Composer* composer = screen->composer();
    // The test asks isHidden and not isVisible: it tells whether the label itself was hidden,
    // whatever the state of the widgets around it.
    ASSERT_TRUE(waitUntil([&] { return !composer->refusalLabel()->isHidden(); }));
    EXPECT_EQ(composer->refusalLabel()->text(), QStringLiteral("Only admins can send messages"));
    EXPECT_FALSE(composer->showsSend());
    EXPECT_TRUE(composer->voiceNoteControl()->isHidden());
    closeChat(ben);

    // Asha sees her own composer in the same group.
    ChatScreen* hers = openChat(asha, news, QStringLiteral("News"));
    // Time for the group's rules to arrive. Without it, a missing refusal might just mean that
    // they had not been read yet.
    pump(20);
    EXPECT_TRUE(hers->composer()->refusalLabel()->isHidden());
    EXPECT_FALSE(hers->state().composerRefusal());
    closeChat(asha);

    const base::DateTime until = asha.clock().now() + std::chrono::minutes(90);
    as(asha, [&] {
        return await(ChatsRepo::instance().setMemberRole(ward, b, FsGroupMember::kPaused, until));
    });
    screen = openChat(ben, ward, QStringLiteral("Ward 4"));
    composer = screen->composer();
    ASSERT_TRUE(waitUntil([&] { return !composer->refusalLabel()->isHidden(); }));
    // The end of the sentence holds a time taken from the test's clock, so only its fixed
    // beginning is compared.
    EXPECT_TRUE(composer->refusalLabel()->text().startsWith(
        QStringLiteral("An admin paused your posting until ")))
        << composer->refusalLabel()->text().toStdString();
    // Text in the field would normally bring up the send button. While the pause lasts the button
    // must stay away, but the text has to be kept for later.
    composer->setText(QStringLiteral("typed before the pause ended"));
    EXPECT_FALSE(composer->showsSend());
    // The pause lasts 90 minutes, so moving Ben's clock by 91 passes its end. Nothing in the store
    // changes; the composer must notice the time by itself.
    ben.advance(std::chrono::minutes(91));
    ASSERT_TRUE(waitUntil([&] { return composer->refusalLabel()->isHidden(); }));
    EXPECT_TRUE(composer->showsSend());
    EXPECT_EQ(composer->text(), QStringLiteral("typed before the pause ended"));
}

// A failed upload shows its retry; the retry and the cancel reach the uploader with the id.
TEST_F(ChatConversationTest, AFailedUploadOffersRetryAndAnUploadingOneCancel) {
    const QString chatId = directChat();
    ScriptedChatServices& services = scriptServices(asha);
    const auto now = backend::Timestamp::fromDateTime(base::Clock::instance().now());
    // Writing the messages in their upload state directly gives a failed and a running upload
    // without moving a file. Both have the same time, so the test finds them by id and not by row.
    put(QStringLiteral("chats/%1/messages/failedup").arg(chatId),
        backend::Fields{{QStringLiteral("senderId"), a},
                        {QStringLiteral("type"), QStringLiteral("image")},
                        {QStringLiteral("attachmentName"), QStringLiteral("xray.jpg")},
                        {QStringLiteral("uploadStatus"), QStringLiteral("failed")},
                        {QStringLiteral("uploadError"), QStringLiteral("network")},
                        {QStringLiteral("uploadProgress"), 0.4},
                        {QStringLiteral("createdAt"), now}});
    put(QStringLiteral("chats/%1/messages/runningup").arg(chatId),
        backend::Fields{{QStringLiteral("senderId"), a},
                        {QStringLiteral("type"), QStringLiteral("doc")},
                        {QStringLiteral("attachmentName"), QStringLiteral("notes.pdf")},
                        {QStringLiteral("uploadStatus"), QStringLiteral("uploading")},
                        {QStringLiteral("uploadProgress"), 0.25},
                        {QStringLiteral("createdAt"), now}});
    ChatScreen* screen = openChat(asha, chatId);
    ASSERT_TRUE(waitUntil([&] { return screen->list()->rowCount() == 2; }));

    const auto click = [&](const QString& id, BubbleHit::Kind kind) {
        const Bubble* bubble = screen->list()->bubbleFor(id);
        ASSERT_NE(bubble, nullptr);
        // A bubble lists its touchable areas with their kind. A missing one ends the click here,
        // before the iterator is read.
        const auto hit = std::find_if(bubble->hits().begin(), bubble->hits().end(),
                                      [&](const BubbleHit& h) { return h.kind == kind; });
        ASSERT_NE(hit, bubble->hits().end()) << id.toStdString();
        // The hit's rectangle is relative to its row, while mouse events on the viewport need
        // viewport positions, so the row's corner is added.
        const QPoint at = screen->list()->rowRect(id).topLeft() + hit->rect.center().toPoint();
        QMouseEvent press(QEvent::MouseButtonPress, at, screen->list()->viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at,
                            screen->list()->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        // Press and release go to the viewport, which is what receives the mouse in a scroll area.
        // sendEvent delivers them at once, and the pump afterwards runs what they set off.
        QCoreApplication::sendEvent(screen->list()->viewport(), &press);
        QCoreApplication::sendEvent(screen->list()->viewport(), &release);
        pump();
    };
    {
        auto scope = asha.scope();
        click(QStringLiteral("failedup"), BubbleHit::Kind::RetryUpload);
        click(QStringLiteral("runningup"), BubbleHit::Kind::CancelUpload);
    }
    // The whole list is compared, so a second request or one for the wrong message would fail too.
    EXPECT_EQ(services.retried, QStringList{QStringLiteral("failedup")});
    EXPECT_EQ(services.cancelled, QStringList{QStringLiteral("runningup")});

    // Ben sees Asha's uploads without a control: he holds neither of them.
    ChatScreen* his = openChat(ben, chatId, QStringLiteral("Asha"));
    ASSERT_TRUE(waitUntil([&] { return his->list()->rowCount() == 2; }));
    for (const QString& id : {QStringLiteral("failedup"), QStringLiteral("runningup")}) {
        const Bubble* bubble = his->list()->bubbleFor(id);
        ASSERT_NE(bubble, nullptr);
        EXPECT_TRUE(std::none_of(bubble->hits().begin(), bubble->hits().end(),
                                 [](const BubbleHit& h) {
                                     return h.kind == BubbleHit::Kind::CancelUpload ||
                                            h.kind == BubbleHit::Kind::RetryUpload;
                                 }))
            << id.toStdString();
    }
}

// Enter breaks the line, and picks the highlighted mention while the list shows; the arrow
// keys move the highlight. Only the send button sends.
TEST_F(ChatConversationTest, EnterBreaksTheLineOrPicksAMentionAndOnlyTheSendButtonSends) {
    // A second member whose name begins with "be" makes two candidates for "@be", so there is a
    // highlight to move.
    putUser(QStringLiteral("uidbela"), QStringLiteral("+15550000003"), QStringLiteral("bela"),
            QStringLiteral("Bela Iyer"));
    const QString chatId = group({b, QStringLiteral("uidbela")});
    ChatScreen* screen = openChat(asha, chatId, QStringLiteral("Ward 4"));
    auto scope = asha.scope();
    pump();
    // Taken as a baseline: later checks compare with it and need not assume that a new group
    // starts without messages.
    const int before = screen->list()->rowCount();
    Composer* composer = screen->findChild<Composer*>();
    auto* mentions = screen->findChild<MentionSuggestions*>();
    ASSERT_NE(composer, nullptr);
    ASSERT_NE(mentions, nullptr);
    ComposerField* field = composer->field();
    field->setFocus();

    QTest::keyClicks(field, QStringLiteral("Rounds at 9"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(composer->text(), QStringLiteral("Rounds at 9\n"));
    // The members load once the chat is open; typing again asks for candidates again.
    ASSERT_TRUE(waitUntil([&] {
        composer->setText(QStringLiteral("Rounds at 9\n@be"));
        return mentions->isVisible() && mentions->candidates().size() == 2;
    }));
    EXPECT_EQ(mentions->current(), 0);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);  // stays on the last
    EXPECT_EQ(mentions->current(), 1);
    // Read from the list, so the test doesn't depend on which of the two members is ranked second.
    const QString second = mentions->candidates()[1].username;
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(composer->text(), QStringLiteral("Rounds at 9\n@") + second + u' ');
    EXPECT_FALSE(mentions->isVisible());

    QTest::keyClicks(field, QStringLiteral("@be"));
    // The members are loaded by now, so the list is expected at once, without another wait.
    ASSERT_TRUE(mentions->isVisible());
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(composer->text().startsWith(QStringLiteral("Rounds at 9\n@") + second +
                                            QStringLiteral(" @b")));
    // Tab normally moves the focus to the next widget. While the mention list shows, it must stay
    // in the field so that typing can go on.
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClicks(field, QStringLiteral("bring the scans"));
    pump();
    EXPECT_EQ(screen->list()->rowCount(), before);  // nothing was sent

    const QString typed = composer->text();
    // The one step in this test that sends. The row counts before and after it show that none of
    // the Enter keys did.
    composer->sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->list()->rowCount() == before + 1; }));
    EXPECT_EQ(screen->list()->rowAt(before)->message.body.value_or(QString()), typed);
    // One break comes from Enter after "Rounds at 9", the other from Enter after Tab. The Enter
    // that picked a mention added none, and had Tab left the list open, the last Enter would have
    // picked too and the count would be 1.
    EXPECT_EQ(typed.count(u'\n'), 2);
}

TEST_F(ChatConversationTest, ALiveQueryErrorIsShownInPlaceOfTheList) {
    // A chat that Asha is not a member of: the store refuses the message query.
    QString chatId;
    {
        // Ben's scope closes with this block, before Asha opens the chat. The document names Ben
        // and a third person as members, so she is shut out from the start.
        auto scope = ben.scope();
        const QString other = QStringLiteral("someoneelse01");
        chatId = QStringLiteral("notmine");
        await(ben.admin()
                  .doc(QStringLiteral("chats/") + chatId)
                  .set(backend::Fields{{QStringLiteral("type"), QStringLiteral("direct")},
                                       {QStringLiteral("memberIds"), QStringList{b, other}}}));
    }
    sendText(ben, chatId, QStringLiteral("not for Asha"));
    ChatScreen* screen = openChat(asha, chatId);
    ASSERT_TRUE(
        waitUntil([&] { return screen->messageArea()->shows() == MessageArea::Shows::Error; }));
    // What follows the colon comes from the error itself, so the test fixes only the screen's own
    // words.
    EXPECT_TRUE(screen->messageArea()->errorLabel()->text().startsWith(
        QStringLiteral("Couldn't load messages: ")));
}

// A tap on a direct chat's title opens the quick look at the peer (from which blocking is
// reached); a group's title leads to its members instead.
TEST_F(ChatConversationTest, TappingTheTitleOpensThePeersSheetOrTheGroupsMembers) {
    const auto tapTitle = [](ChatScreen* screen) {
        auto* title = screen->findChild<QLabel*>(QStringLiteral("chat_title"));
        ASSERT_NE(title, nullptr);
        // The click goes to the label's parent, because the tappable area is the widget around the
        // title.
        QTest::mouseClick(title->parentWidget(), Qt::LeftButton);
    };

    ChatScreen* direct = openChat(asha, directChat(), QStringLiteral("Ben"));
    ASSERT_NE(direct, nullptr);
    {
        auto scope = asha.scope();
        tapTitle(direct);
        ui::Navigator& nav = ui::Navigator::require(direct);
        // The sheet is an overlay and not a page: the conversation stays the top page beneath it,
        // as checked below.
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<ui::BottomSheet*>(nav.topOverlay()); }));
        auto* sheet = qobject_cast<PeerInfoSheet*>(
            qobject_cast<ui::BottomSheet*>(nav.topOverlay())->content());
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->state().uid(), b);
        EXPECT_EQ(nav.topPage(), direct);
    }
    closeChat(asha);

    // The new variable already hides the fixture's method of the same name within its own
    // initializer, so the call needs "this->".
    ChatScreen* group = openChat(asha, this->group({b}), QStringLiteral("Rounds"));
    ASSERT_NE(group, nullptr);
    auto scope = asha.scope();
    tapTitle(group);
    ui::Navigator& nav = ui::Navigator::require(group);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<GroupMembersScreen*>(nav.topPage()); }));
    // A group's title must push a page and nothing more; a sheet on top would mean that it was
    // handled like a direct chat.
    EXPECT_EQ(nav.topOverlay(), nullptr);
}

// An admin's menu on a member's row names that member, and while it is open the rows stay
// where they were though the member's role changes (here made admin elsewhere): only after the
// menu has closed do admins come first again.
TEST_F(ChatConversationTest, AMembersMenuNamesThemAndTheRowsHoldStillWhileItIsOpen) {
    const QString carol = QStringLiteral("zz-carol");
    putUser(carol, QStringLiteral("+15550000003"), QStringLiteral("carol"),
            QStringLiteral("Carol Dsouza"));
    const QString ward = group({b, carol});
    ChatScreen* chat = openChat(asha, ward, QStringLiteral("Ward 4"));
    ASSERT_NE(chat, nullptr);
    auto scope = asha.scope();
    ui::Navigator& nav = ui::Navigator::require(chat);
    auto* members = new GroupMembersScreen(ward, QStringLiteral("Ward 4"));
    nav.pushPage(members, ui::PageOptions{ui::PageTransition::None});
    const auto order = [&] {
        QStringList uids;
        for (const MemberRowView* row : members->rowViews()) uids << row->data().uid;
        return uids;
    };
    // Names are looked up after the rows appear. The order is recorded once no label is an
    // ellipsis, so a late name can't be mistaken for a move.
    ASSERT_TRUE(waitUntil([&] {
        const QList<MemberRowView*> rows = members->rowViews();
        return rows.size() == 3 && std::none_of(rows.cbegin(), rows.cend(), [](auto* r) {
                   return r->data().label.startsWith(u'…');
               });
    }));
    const QStringList before = order();
    // Carol must start last: her later jump to second place is what shows that the rows are sorted
    // again.
    ASSERT_EQ(before.last(), carol);

    // The task stays unfinished while the menu is open. It is held here, so the test can act
    // meanwhile and await it after closing the sheet.
    QCoro::Task<> menu = members->openMenu(carol);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ui::BottomSheet*>(nav.topOverlay()); }));
    auto* sheet = qobject_cast<ui::BottomSheet*>(nav.topOverlay());
    auto* title = sheet->findChild<QLabel*>(QStringLiteral("sheet_title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("+15550000003"));

    await(ChatsRepo::instance().setMemberRole(ward, carol, FsGroupMember::kAdmin));
    ASSERT_TRUE(waitUntil([&] {
        // The new role must have reached the screen's state first; an unchanged order before that
        // would prove nothing.
        const std::optional<FsGroupMember> m = members->state().member(carol);
        return m && m->isAdmin();
    }));
    pump();
    EXPECT_EQ(order(), before);
    // The row itself does follow the change and shows Carol as admin. Only the sorting is held
    // back.
    EXPECT_TRUE(members->rowViews().last()->data().admin);

    // Closing the sheet lets the task end, and the order is read after that. Asha and Carol are
    // now the admins and come before Ben.
    nav.pop();
    await(std::move(menu));
    EXPECT_EQ(order().mid(0, 2), (QStringList{a, carol}));
}

// "Create with" opens the new group's conversation with the keys going to its composer, not to
// the picker that had them (gone with the new group's steps) or a page behind.
TEST_F(ChatConversationTest, ANewGroupOpensWithItsComposerFocused) {
    ChatScreen* first = openChat(asha, directChat(), QStringLiteral("Ben"));
    ASSERT_NE(first, nullptr);
    auto scope = asha.scope();
    ui::Navigator& nav = ui::Navigator::require(first);
    GroupDraft draft;
    draft.name = QStringLiteral("Night shift");
    auto* step = new GroupAddMembersScreen(draft);
    nav.pushPage(step, ui::PageOptions{ui::PageTransition::None});
    // Puts the focus into a field that is about to disappear, the case in which the focus could
    // end up in the wrong place.
    step->picker()->searchField()->lineEdit()->setFocus();
    FsUser colleague;
    colleague.uid = b;
    await(GroupAddMembersScreen::createAndOpen(step, draft, {colleague}));
    pump();
    // Widgets given to deleteLater are not removed by ordinary event processing at this level.
    // Sending the deletions by hand makes the old pages go now, along with the focus changes this
    // causes, before the focus is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* created = qobject_cast<ChatScreen*>(nav.topPage());
    ASSERT_NE(created, nullptr);
    EXPECT_NE(created, first);
    // The first conversation and the new one: the step for adding members is no longer underneath,
    // so going back doesn't lead to it.
    EXPECT_EQ(nav.depth(), 2);
    // Asks the window for its own focus widget, which is kept even when the window is not the
    // active one on the test machine.
    EXPECT_EQ(nav.window()->focusWidget(), created->composer()->field());
}

// A member removed from a group sees it in the open conversation: the composer gives way to
// a line saying so. Leaving has its own confirmation and leaves the members page, and the
// conversation beneath says the same.
TEST_F(ChatConversationTest, RemovedOrLeftTheConversationSaysSoInPlaceOfTheComposer) {
    const QString removedFrom = group({b});
    ChatScreen* bens = openChat(ben, removedFrom, QStringLiteral("Rounds"));
    ASSERT_NE(bens, nullptr);
    // Waits until the chat's document is loaded, so the removal reaches a screen that already
    // knows it shows a group.
    ASSERT_TRUE(waitUntil([&] { return bens->state().isGroup(); }));
    EXPECT_TRUE(bens->composer()->isVisible());
    as(asha, [&] { await(ChatsRepo::instance().removeMember(removedFrom, b)); });
    ASSERT_TRUE(waitUntil([&] { return bens->composerNotice()->isVisible(); }));
    EXPECT_FALSE(bens->composer()->isVisible());
    EXPECT_EQ(bens->composerNotice()->text(),
              QStringLiteral("You can't send messages to this group because you're no longer a "
                             "member."));
    closeChat(ben);

    const QString left = group({b});
    ChatScreen* again = openChat(ben, left, QStringLiteral("Night shift"));
    ASSERT_NE(again, nullptr);
    auto scope = ben.scope();
    ui::Navigator& nav = ui::Navigator::require(again);
    auto* members = new GroupMembersScreen(left, QStringLiteral("Night shift"));
    nav.pushPage(members, ui::PageOptions{ui::PageTransition::None});
    // Leaving waits for an answer in the dialog, so the task is kept and awaited after the button
    // is clicked. Awaiting it here would never return.
    QCoro::Task<> leaving = members->act(MemberAction::Leave, b);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ui::Dialog*>(nav.topOverlay()) != nullptr; }));
    auto* dialog = qobject_cast<ui::Dialog*>(nav.topOverlay());
    // Collects the texts of all labels, so the check depends on the question asked and not on how
    // the dialog is built. The wording for removing someone else must not appear.
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Leave this group?")))
        << texts.join(u'|').toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Remove member?")));
    dialog->button(1)->click();
    await(std::move(leaving));
    ASSERT_TRUE(waitUntil([&] { return nav.topPage() == again; }));
    ASSERT_TRUE(waitUntil([&] { return again->composerNotice()->isVisible(); }));
}

// After a block the peer's quick look offers "Unblock", which lifts it.
TEST_F(ChatConversationTest, ABlockedPeersSheetOffersUnblock) {
    auto scope = asha.scope();
    await(ChatsRepo::instance().blockUser(b));
    PeerInfoSheet sheet(b);
    ASSERT_TRUE(
        waitUntil([&] { return sheet.findChild<ui::Button*>(QStringLiteral("PeerUnblock")); }));
    // A button replaced while the sheet was loading may still wait for its deletion and would be
    // found by name. Flushing the deletions first makes the check see the current buttons only.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(sheet.findChild<ui::Button*>(QStringLiteral("PeerBlock")), nullptr);
    sheet.findChild<ui::Button*>(QStringLiteral("PeerUnblock"))->click();
    // The offer to block coming back shows that the sheet followed the change. The store is
    // checked as well: the document recording the block must be gone.
    ASSERT_TRUE(
        waitUntil([&] { return sheet.findChild<ui::Button*>(QStringLiteral("PeerBlock")); }));
    EXPECT_FALSE(stored(QStringLiteral("users/%1/blocked/%2").arg(a, b)).exists());
}

// The typing line is a quiet band in both themes: pale in light, the banner's dark tint in dark.
TEST(TypingLineTest, TheBandFollowsTheTheme) {
    for (const ThemeData& theme : {AppTheme::light(), AppTheme::dark()}) {
        SCOPED_TRACE(theme.dark ? "dark" : "light");
        TypingLine line;
        line.setPalette(theme.palette);
        line.resize(300, 22);
        line.setTyping(true);
        // The point lies near the upper right corner of the 300 by 22 line, away from the text, so
        // the band's colour is read. grab paints the widget without a window on screen. Lightness
        // runs from 0 to 255, and the limits 60 and 200 leave room to adjust the shade.
        const QColor band = line.grab().toImage().pixelColor(290, 2);
        if (theme.dark)
            EXPECT_LE(band.lightness(), 60) << band.name().toStdString();
        else
            EXPECT_GE(band.lightness(), 200) << band.name().toStdString();
    }
}
