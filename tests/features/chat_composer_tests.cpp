#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "base/errors.h"
#include "chat_support.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/message_limits.h"
#include "features/chat/chat_draft.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/composer_rules.h"
#include "features/chat/widgets/composer.h"
#include "features/chat/widgets/message_area.h"
#include "features/chat/widgets/message_list_view.h"
#include "platform/preferences_store.h"
#include "testing/wait.h"
#include "ui/snack_bar_host.h"

using chat_testing::TwoMembers;
using testing_support::await;
using testing_support::pump;
using testing_support::waitUntil;
using namespace std::chrono_literals;

namespace {

constexpr int kLimit = MessageLimits::kMaxTextLength;

}  // namespace

class ChatComposerTest : public TwoMembers {
protected:
    ChatScreen* openEmpty(testing_support::TestEnvironment& who, const QString& chatId) {
        ChatScreen* screen = openChat(who, chatId);
        EXPECT_TRUE(
            waitUntil([&] { return screen->messageArea()->shows() == MessageArea::Shows::Empty; }));
        return screen;
    }

    std::optional<QString> storedDraft(const QString& uid, const QString& chatId) {
        auto scope = asha.scope();
        return platform::PreferencesStore::instance().stringValue(ChatDraft::keyFor(uid, chatId));
    }

    bool typingShown(const QString& chatId, const QString& uid) {
        return stored(QStringLiteral("chats/%1/typing/%2").arg(chatId, uid)).exists();
    }
};

// A text far past the message limit (20 MB from the clipboard) goes into the field cut to
// the limit, at once and said so; nothing more is typed in past it, and what the field holds
// is sent whole.
TEST_F(ChatComposerTest, APastePastTheMessageLimitIsCutAtOnceSaidSoAndSentWhole) {
    const QString chatId = directChat();
    ChatScreen* screen = openEmpty(asha, chatId);
    auto scope = asha.scope();
    ComposerField* field = screen->composer()->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Notes: "));

    QString huge(20 * 1024 * 1024, u'a');
    for (qsizetype i = 99; i < huge.size(); i += 100) huge[i] = u' ';
    QGuiApplication::clipboard()->setText(huge);
    field->paste();
    EXPECT_EQ(field->length(), kLimit);
    EXPECT_EQ(screen->composer()->text(), QStringLiteral("Notes: ") + huge.left(kLimit - 7));
    EXPECT_EQ(ui::SnackBarHost::of(screen).currentText(),
              QStringLiteral("A message can be at most 10,000 characters long: the rest was left "
                             "out"));
    huge.clear();

    QTest::keyClicks(field, QStringLiteral("xyz"));
    EXPECT_EQ(field->length(), kLimit);
    EXPECT_FALSE(screen->composer()->text().endsWith(u'x'));

    // A paste that fits goes in as it is, in place of the selection.
    field->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("Bed 4: drain out"));
    field->paste();
    EXPECT_EQ(screen->composer()->text(), QStringLiteral("Bed 4: drain out"));

    const QString full(kLimit, u'b');
    screen->composer()->setText(full + QStringLiteral("cut"));
    EXPECT_EQ(screen->composer()->text(), full);
    screen->send();
    ASSERT_TRUE(waitUntil([&] { return screen->list()->rowCount() == 1; }));
    EXPECT_EQ(screen->list()->rowAt(0)->message.body, full);
}

// Past the screen, the repository refuses such a text in words instead of failing unseen.
TEST_F(ChatComposerTest, ATextPastTheLimitIsRefusedInWords) {
    const QString chatId = directChat();
    auto scope = asha.scope();
    try {
        (void)await(ChatsRepo::instance().sendText(chatId, QString(kLimit + 1, u'a')));
        ADD_FAILURE() << "sent";
    } catch (const base::ArgumentError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("A message can be at most 10,000 characters long; this one has "
                                 "10,001"));
    }
    EXPECT_EQ(await(ChatsRepo::instance().sendText(chatId, QString(kLimit, u'a'))).body,
              QString(kLimit, u'a'));
}

// What a member typed and did not send stays, per member and chat, when the chat closes and
// the program quits: the chat opens with it again (without telling the peer that she types),
// and it goes once sent.
TEST_F(ChatComposerTest, AnUnsentDraftOutlivesTheChatAndGoesOnceSent) {
    const QString chatId = directChat();
    const QString other = group({b});
    ChatScreen* screen = openEmpty(asha, chatId);
    {
        auto scope = asha.scope();
        screen->composer()->field()->setFocus();
        QTest::keyClicks(screen->composer()->field(), QStringLiteral("Bed 4: drain"));
        // Written after a short quiet, so that a crash loses at most the last keys.
        asha.advance(ChatDraft::kQuiet);
    }
    EXPECT_EQ(storedDraft(a, chatId), QStringLiteral("Bed 4: drain"));
    {
        auto scope = asha.scope();
        QTest::keyClicks(screen->composer()->field(), QStringLiteral(" output 40 ml"));
    }
    closeChat(asha);  // as the program does when it quits
    EXPECT_EQ(storedDraft(a, chatId), QStringLiteral("Bed 4: drain output 40 ml"));
    ASSERT_TRUE(waitUntil([&] { return !typingShown(chatId, a); }));

    screen = openEmpty(asha, chatId);
    EXPECT_EQ(screen->composer()->text(), QStringLiteral("Bed 4: drain output 40 ml"));
    EXPECT_TRUE(screen->composer()->showsSend());
    pump();
    EXPECT_FALSE(typingShown(chatId, a));
    closeChat(asha);

    // Another chat has its own draft: none.
    screen = openChat(asha, other);
    EXPECT_TRUE(screen->composer()->text().isEmpty());
    closeChat(asha);

    screen = openEmpty(asha, chatId);
    {
        auto scope = asha.scope();
        screen->send();
    }
    ASSERT_TRUE(waitUntil([&] { return screen->list()->rowCount() == 1; }));
    EXPECT_EQ(storedDraft(a, chatId), std::nullopt);
    closeChat(asha);
    screen = openChat(asha, chatId);
    EXPECT_TRUE(screen->composer()->text().isEmpty());
}
