// The conversation's header and its "Not a contact" banner decide from one look-up: the
// peer's current number in my phone book, followed live.

#include <gtest/gtest.h>

#include "chat_support.h"
#include "core/contacts/contact_book.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/widgets/chat_header.h"
#include "features/chat/widgets/unknown_contact_banner.h"
#include "platform/fake_contacts_provider.h"
#include "testing/wait.h"

namespace {

using testing_support::await;
using testing_support::waitUntil;

class PeerNumberTest : public chat_testing::TwoMembers {
protected:
    // Asha's phone book: Ben saved under `name` with `numbers`.
    void saveBen(const QStringList& numbers) {
        auto scope = asha.scope();
        asha.platform().contacts->setPermission(platform::ContactsPermission::granted,
                                                platform::ContactsPermission::granted);
        asha.platform().contacts->setContacts(
            {platform::DeviceContact{QStringLiteral("Ben (ward 4)"), numbers}});
        EXPECT_TRUE(await(ContactBook::instance().resyncFromOs()));
    }
    static bool saysNotAContact(ChatScreen* chat) { return chat->banner()->isVisible(); }
};

TEST_F(PeerNumberTest, AfterThePeerMovesToAnotherNumberTheHeaderAndTheBannerAgree) {
    const QString direct = directChat();
    sendText(ben, direct, QStringLiteral("Morning"));
    saveBen({QStringLiteral("+15550000002")});
    ChatScreen* chat = openChat(asha, direct, QStringLiteral("Ben (ward 4)"));
    ASSERT_TRUE(waitUntil([&] { return chat->state().peerUser().has_value(); }));
    EXPECT_EQ(chat->header()->title(), QStringLiteral("Ben (ward 4)"));
    EXPECT_FALSE(saysNotAContact(chat));

    // Ben's account moves to a number Asha never saved, while the chat is open.
    putUser(b, QStringLiteral("+15550000077"), QStringLiteral("ben"), QStringLiteral("Ben Okafor"));
    ASSERT_TRUE(waitUntil([&] { return saysNotAContact(chat); }));
    EXPECT_EQ(chat->header()->title(), QStringLiteral("+15550000077"));
    EXPECT_EQ(chat->banner()->headline(), QStringLiteral("+15550000077"));

    // Opened again under the title the list took from the old number: the same.
    closeChat(asha);
    chat = openChat(asha, direct, QStringLiteral("Ben (ward 4)"));
    ASSERT_TRUE(waitUntil([&] { return saysNotAContact(chat); }));
    EXPECT_EQ(chat->header()->title(), QStringLiteral("+15550000077"));

    // Once the new number is saved, both name him again.
    saveBen({QStringLiteral("+15550000002"), QStringLiteral("+15550000077")});
    ASSERT_TRUE(waitUntil([&] { return !saysNotAContact(chat); }));
    EXPECT_EQ(chat->header()->title(), QStringLiteral("Ben (ward 4)"));
}

}  // namespace
