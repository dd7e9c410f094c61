// User and group links resolved through a fake directory.

#include <QAbstractButton>
#include <QHash>

#include "app/shell_fixture.h"
#include "backend/errors.h"
#include "base/errors.h"
#include "base/promise.h"
#include "core/firestore/chats_repo.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "routes/deep_link_directory.h"
#include "routes/deep_link_handlers.h"
#include "testing/test_environment.h"
#include "testing/wait.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

namespace {

using shell_testing::ShellTest;

// Answers from public fields that a test fills in, notes the user and chat lookups it receives,
// and can be told to fail or to hold an answer back.
class FakeDirectory final : public DeepLinkDirectory {
public:
    QCoro::Task<std::optional<LinkedUser>> fetchByUsername(QString username) override {
        // Noted before the hold below, so a test can tell from lookups that the handler has asked
        // and is waiting.
        lookups.append(username);
        // Waits until the test resolves heldUser, and returns that value without looking in users.
        if (holdUsers) co_return co_await heldUser;
        if (users.contains(username)) co_return users.value(username);
        co_return std::nullopt;
    }
    QCoro::Task<QString> createOrGetDirect(QString peerUid) override {
        // Thrown inside a coroutine, so it reaches the caller at its co_await, as a refusal from a
        // real backend would.
        if (directFailure)
            throw backend::BackendError(QStringLiteral("permission-denied"),
                                        QStringLiteral("no access"));
        // A predictable id: the peer "u-bob" gives the chat "d_u-bob".
        co_return QStringLiteral("d_") + peerUid;
    }
    QCoro::Task<std::optional<LinkedChat>> getChat(QString chatId) override {
        lookups.append(chatId);
        if (chatFailure) throw base::StateError(QStringLiteral("offline"));
        if (chats.contains(chatId)) co_return chats.value(chatId);
        co_return std::nullopt;
    }
    [[nodiscard]] std::optional<QString> currentUid() const override { return me; }
    [[nodiscard]] std::optional<QString> contactNameFor(const QString& phone) const override {
        if (contacts.contains(phone)) return contacts.value(phone);
        return std::nullopt;
    }

    QHash<QString, LinkedUser> users;
    QHash<QString, LinkedChat> chats;
    QHash<QString, QString> contacts;
    // Set to nullopt, it plays a reader who is not signed in.
    std::optional<QString> me = QStringLiteral("me");
    QStringList lookups;
    bool directFailure = false;
    bool chatFailure = false;
    bool holdUsers = false;
    base::Promise<std::optional<LinkedUser>> heldUser;
};

class DeepLinkTest : public ShellTest {
protected:
    // The fake is provided before the navigator opens, so the link handlers find it. The fixture
    // shares ownership, which lets a test change the answers later.
    DeepLinkTest() : directory(std::make_shared<FakeDirectory>()) {
        t.env().provide<DeepLinkDirectory>(std::static_pointer_cast<DeepLinkDirectory>(directory));
        openNavigator();
    }

    // Opens the link and waits until it has left for the chat or shown an error.
    void open(const QString& location) {
        // From a page that is no link page, so that the new link gets its own handler.
        nav->go(QStringLiteral("/starred"));
        nav->go(location);
        // The lookup runs asynchronously, so the outcome has to be waited for. A timeout fails the
        // test but returns from open() alone; the caller still runs its own checks.
        ASSERT_TRUE(testing_support::waitUntil(
            [&] {
                auto* page = qobject_cast<DeepLinkPage*>(topPage());
                return !page || !page->error().isEmpty();
            },
            3000));
        settle();
    }
    // Empty also when the top page is no link page, so comparing with a message checks as well
    // that the link page is still there.
    [[nodiscard]] QString error() const {
        auto* page = qobject_cast<DeepLinkPage*>(topPage());
        return page ? page->error() : QString();
    }
    // A missing chat page gives a marker text and a missing line an empty one, so a failed
    // comparison tells which of the two happened.
    [[nodiscard]] QString chatLine(const QString& name) const {
        auto* chat = qobject_cast<ChatScreen*>(topPage());
        if (!chat) return QStringLiteral("<no chat page>");
        for (const auto& [key, value] : chat->state().args().lines()) {
            if (key == name) return value;
        }
        return QString();
    }

    std::shared_ptr<FakeDirectory> directory;
};

TEST_F(DeepLinkTest, AUserLinkOpensTheDirectChatOverHome) {
    directory->users.insert(QStringLiteral("bob"),
                            {QStringLiteral("u-bob"), QStringLiteral("bob"),
                             QStringLiteral("Bob Rao"), QStringLiteral("+919800000001"), true});
    // "@", capitals and blanks around it all name the same user.
    open(QStringLiteral("/u/%20%40Bob%20"));
    // The path decodes to " @Bob " and must reach the directory as "bob", in exactly one lookup.
    EXPECT_EQ(directory->lookups, QStringList{QStringLiteral("bob")});
    // Home lies under the chat, so that going back from a linked chat has somewhere to land.
    EXPECT_EQ(patterns(), (QStringList{QStringLiteral("/home"), QStringLiteral("/chat")}));
    EXPECT_EQ(chatLine(QStringLiteral("chatId")), QStringLiteral("d_u-bob"));
    // No contact is stored for the number, so the number itself is the title, ahead of the name
    // "Bob Rao".
    EXPECT_EQ(chatLine(QStringLiteral("title")), QStringLiteral("+919800000001"));
    // Follows the last field of the user above, which is true; the next test passes false and
    // expects "last seen recently".
    EXPECT_EQ(chatLine(QStringLiteral("subtitle")), QStringLiteral("online"));
}

TEST_F(DeepLinkTest, TheChatTitleFallsBackFromPhoneBookToPhoneToNameToUsername) {
    // Each row takes away the source that the row before it used, so the title has to come from
    // the next one: contact, phone, display name, then "@" and the username.
    const struct {
        const char* phone;
        const char* displayName;
        bool saved;
        const char* title;
    } cases[] = {
        {"+15550000002", "Ann Lee", true, "Dr Ann (clinic)"},
        {"+15550000002", "Ann Lee", false, "+15550000002"},
        {"", "Ann Lee", false, "Ann Lee"},
        {"", "", false, "@ann"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        directory->users.insert(
            QStringLiteral("ann"),
            {QStringLiteral("u-ann"), QStringLiteral("ann"), QString::fromUtf8(c.displayName),
             QString::fromLatin1(c.phone), false});
        // The first two rows share a phone number, so a contact left over from the first would
        // give the second the wrong title.
        directory->contacts.clear();
        if (c.saved)
            directory->contacts.insert(QString::fromLatin1(c.phone),
                                       QStringLiteral("Dr Ann (clinic)"));
        open(QStringLiteral("/u/ann"));
        EXPECT_EQ(chatLine(QStringLiteral("title")), QString::fromUtf8(c.title));
        EXPECT_EQ(chatLine(QStringLiteral("subtitle")), QStringLiteral("last seen recently"));
    }
}

TEST_F(DeepLinkTest, UserLinksThatNameNobody) {
    // looksUp says whether the directory may be asked at all. The last two rows read like an
    // unknown user on screen, and differ from one by making no lookup.
    const struct {
        const char* location;
        const char* error;
        bool looksUp;
    } cases[] = {
        {"/u/%20%20", "No username in that link.", false},
        {"/u/%40", "No username in that link.", false},
        {"/u/carol", "@carol isn't on Zelqo yet.", true},
        // An encoded "/" or a dot segment never reaches the directory as an id.
        {"/u/a%2Fb", "@a/b isn't on Zelqo yet.", false},
        {"/u/..", "@.. isn't on Zelqo yet.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        // Entries left by the row before would make a link that asks nothing look as if it had.
        directory->lookups.clear();
        open(QString::fromLatin1(c.location));
        EXPECT_EQ(error(), QString::fromUtf8(c.error));
        EXPECT_EQ(!directory->lookups.isEmpty(), c.looksUp);
        // The error page is the single page on the stack, with no home under it.
        EXPECT_EQ(nav->depth(), 1);
    }
}

TEST_F(DeepLinkTest, AFailureWhileOpeningTheChatIsShownWithAWayBack) {
    // The user is found, so the failure comes from the later step that opens the direct chat.
    directory->users.insert(QStringLiteral("bob"),
                            {QStringLiteral("u-bob"), QStringLiteral("bob"), {}, {}, false});
    directory->directFailure = true;
    open(QStringLiteral("/u/bob"));
    // The refusal in words, without the backend's code.
    EXPECT_EQ(error(), QStringLiteral("Could not open chat: You aren't allowed to do that."));

    auto* back = topPage()->findChild<QAbstractButton*>(QStringLiteral("deep_link_back"));
    // ASSERT rather than EXPECT, because the next line uses the pointer.
    ASSERT_NE(back, nullptr);
    back->click();
    settle();
    EXPECT_EQ(patterns(), QStringList{QStringLiteral("/home")});
}

TEST_F(DeepLinkTest, AHandlerClosedWhileWaitingGoesNowhere) {
    directory->users.insert(QStringLiteral("bob"),
                            {QStringLiteral("u-bob"), QStringLiteral("bob"), {}, {}, false});
    // Holds the answer back, so that the handler can be closed in the middle of its lookup.
    directory->holdUsers = true;
    nav->go(QStringLiteral("/u/bob"));
    // Leaving before the lookup has begun would not test a waiting handler, so the test first
    // waits for the entry in lookups.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !directory->lookups.isEmpty(); }, 3000));
    nav->go(QStringLiteral("/starred"));
    settle();
    // The answer arrives after the page has gone and names a real user, so a handler that still
    // acted on it would open a chat.
    directory->heldUser.resolve(directory->users.value(QStringLiteral("bob")));
    settle();
    // The page the user moved to stays alone on the stack.
    EXPECT_EQ(patterns(), QStringList{QStringLiteral("/starred")});
}

TEST_F(DeepLinkTest, AGroupLinkOpensTheGroupForAMember) {
    // The group has no title, so the screen falls back to "Group". The three ids include the
    // reader's own, "me", which is what makes them a member, and all three count in the subtitle.
    directory->chats.insert(QStringLiteral("g1"),
                            {QStringLiteral("g1"),
                             std::nullopt,
                             {QStringLiteral("a"), QStringLiteral("me"), QStringLiteral("b")}});
    open(QStringLiteral("/g/g1"));
    EXPECT_EQ(patterns(), (QStringList{QStringLiteral("/home"), QStringLiteral("/chat")}));
    EXPECT_EQ(chatLine(QStringLiteral("chatId")), QStringLiteral("g1"));
    EXPECT_EQ(chatLine(QStringLiteral("title")), QStringLiteral("Group"));
    EXPECT_EQ(chatLine(QStringLiteral("subtitle")), QStringLiteral("3 members"));
}

TEST_F(DeepLinkTest, ANonMemberLandsHomeWithTheAskAnAdminNote) {
    // The rows cover a known title, a missing one, which reads "this group", and a reader who is
    // not signed in and gets the same note as a non-member.
    const struct {
        std::optional<QString> title;
        std::optional<QString> me;
        const char* note;
    } cases[] = {
        {QStringLiteral("Knee Imaging"), QStringLiteral("me"),
         "Ask a group admin to add you to \"Knee Imaging\""},
        {std::nullopt, QStringLiteral("me"), "Ask a group admin to add you to \"this group\""},
        {QStringLiteral("Knee Imaging"), std::nullopt,
         "Ask a group admin to add you to \"Knee Imaging\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        directory->me = c.me;
        directory->chats.insert(QStringLiteral("g2"),
                                {QStringLiteral("g2"), c.title, {QStringLiteral("a")}});
        // Clears the note of the row before: the first and last rows expect the same text, so an
        // old one could pass for the new.
        nav->snackBars().clear();
        open(QStringLiteral("/g/g2"));
        t.advance(ui::SnackBarHost::kGap);  // the pause between one bar and the next
        EXPECT_EQ(patterns(), QStringList{QStringLiteral("/home")});
        EXPECT_EQ(nav->snackBars().currentText(), QString::fromUtf8(c.note));
    }
}

TEST_F(DeepLinkTest, GroupLinksThatNameNoGroup) {
    // The last two rows show the same message as a missing group, but their ids are turned down
    // before the directory is asked.
    const struct {
        const char* location;
        const char* error;
        bool looksUp;
    } cases[] = {
        {"/g/%20", "No group id in that link.", false},
        {"/g/missing", "That group link is broken or the group was deleted.", true},
        {"/g/..", "That group link is broken or the group was deleted.", false},
        {"/g/a%2Fb", "That group link is broken or the group was deleted.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        directory->lookups.clear();
        open(QString::fromLatin1(c.location));
        EXPECT_EQ(error(), QString::fromUtf8(c.error));
        EXPECT_EQ(!directory->lookups.isEmpty(), c.looksUp);
    }
    // Switched on after the loop, since it would turn the missing group into a failure. A failed
    // read has to be told apart from a group that does not exist, and shows the error's own text.
    directory->chatFailure = true;
    open(QStringLiteral("/g/g3"));
    EXPECT_EQ(error(), QStringLiteral("Could not open group: offline"));
}

TEST_F(DeepLinkTest, TheGroupIdIsLookedUpExactlyAsPassed) {
    // The group "g1" exists with the reader in it, so a handler that trimmed the id would open the
    // chat and fail this test. Usernames are trimmed; group ids keep their trailing blank.
    directory->chats.insert(QStringLiteral("g1"),
                            {QStringLiteral("g1"), QStringLiteral("G"), {QStringLiteral("me")}});
    open(QStringLiteral("/g/g1%20"));
    EXPECT_EQ(directory->lookups, QStringList{QStringLiteral("g1 ")});
    EXPECT_EQ(error(), QStringLiteral("That group link is broken or the group was deleted."));
}

// On the store: `admin` signs in and makes the group "Knee Imaging" with `member` signed in
// and in it; its id.
QString kneeImagingOnTheStore(testing_support::TestEnvironment& admin,
                              testing_support::TestEnvironment& member) {
    admin.signIn(QStringLiteral("+15550000001"));
    // The id that signIn() returns is what names this user in the new group's member list.
    const QString colleague = member.signIn(QStringLiteral("+15550000002"));
    // Must stay alive over the call below, so that the repository used is the admin's and not the
    // member's.
    auto scope = admin.scope();
    return testing_support::await(ChatsRepo::instance().createGroup(QStringLiteral("Knee Imaging"),
                                                                    std::nullopt, {colleague},
                                                                    false, false, true))
        .id;
}

// The link on the store, opened by someone not in the group: the store serves them its title
// and no members, and the screen asks them to have an admin add them.
TEST_F(ShellTest, AGroupLinkOnTheStoreAsksSomeoneNotInTheGroupToHaveAnAdminAddThem) {
    // Both are built from t, so that the group made through one of them can be read through t.
    testing_support::TestEnvironment admin(t);
    testing_support::TestEnvironment member(t);
    const QString id = kneeImagingOnTheStore(admin, member);
    t.signIn(QStringLiteral("+15550000003"));
    auto scope = t.scope();
    // The directory's answer is checked by itself first, so a failure shows whether the store or
    // the screen went wrong. The empty member list is what makes the reader a non-member.
    const std::optional<LinkedChat> seen =
        testing_support::await(DeepLinkDirectory::instance().getChat(id));
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->title, QStringLiteral("Knee Imaging"));
    EXPECT_TRUE(seen->memberIds.isEmpty());

    // This test builds on ShellTest, so the link goes through the real directory, and it opens the
    // navigator itself once the reader has signed in.
    openNavigator();
    nav->go(QStringLiteral("/g/") + id);
    // Both conditions are needed: before the link page opens, the first alone could already hold.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return !qobject_cast<DeepLinkPage*>(topPage()) && topPattern() == "/home"; }, 3000));
    settle();
    t.advance(ui::SnackBarHost::kGap);
    EXPECT_EQ(nav->snackBars().currentText(),
              QStringLiteral("Ask a group admin to add you to \"Knee Imaging\""));
}

// The directory the program uses, on the store: a deleted group keeps its document and its
// title, yet its link names no group any more.
TEST(DeepLinkDirectoryOnTheStore, ADeletedGroupIsNoGroupForItsLink) {
    testing_support::TestEnvironment admin;
    testing_support::TestEnvironment member(admin);
    const QString id = kneeImagingOnTheStore(admin, member);
    auto scope = member.scope();
    // Read before the deletion, so that the empty answer at the end is known to come from it.
    const std::optional<LinkedChat> before =
        testing_support::await(DeepLinkDirectory::instance().getChat(id));
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->title, QStringLiteral("Knee Imaging"));
    {
        // The admin's scope ends with this block, so the last lookup is again made as the member,
        // like the first.
        auto adminScope = admin.scope();
        testing_support::await(ChatsRepo::instance().deleteGroup(id));
    }
    EXPECT_FALSE(testing_support::await(DeepLinkDirectory::instance().getChat(id)).has_value());
}

}  // namespace
