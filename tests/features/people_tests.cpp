// Profiles and people: the contact card's vCard and its QR code read back, the own profile's
// rules and saves from the live record, the peer's names, blocks between two members (the
// store refuses messages and calls, the blocker's last seen is no longer served), the
// blocked-users list and the profile-photo choice.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/local/engine.h"
#include "backend/local/local_backend.h"
#include "chat_support.h"
#include "core/firestore/blocks_repo.h"
#include "core/firestore/calls_repo.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/display_name_rule.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/widgets/composer.h"
#include "features/profile/contact_card.h"
#include "features/profile/peer_info_sheet.h"
#include "features/profile/peer_profile_screen.h"
#include "features/profile/peer_profile_state.h"
#include "features/profile/profile_row.h"
#include "features/profile/profile_screen.h"
#include "features/profile/profile_state.h"
#include "features/profile/qr_card_view.h"
#include "features/settings/blocked_users_state.h"
#include "features/settings/profile_photo_privacy_state.h"
#include "platform/qr_decoder.h"
#include "testing/wait.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/navigator.h"

using testing_support::await;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

// Builds a record in memory only, with a fixed uid. The phone is empty unless given, and the
// expected cards then have no TEL line.
FsUser member(const char* name, const char* username, const char* phone = "") {
    FsUser u;
    u.uid = QStringLiteral("u1");
    u.displayName = QString::fromUtf8(name);
    u.username = QString::fromUtf8(username);
    u.phoneE164 = QString::fromUtf8(phone);
    return u;
}

TEST(ContactCardText, LinesEscapesAndTheLink) {
    struct Row {
        const char* name;
        FsUser user;
        QStringList lines;
    };
    // Each field tries one rule: spaces around the name and e-mail are trimmed, a comma, a
    // semicolon and a backslash each get a backslash before them, and CR LF becomes a single
    // written-out \n.
    FsUser full = member("  Dr. Meera, MD  ", "meera", "+919800000001");
    full.email = QStringLiteral(" meera@example.org ");
    full.institution = QStringLiteral("AIIMS; Delhi");
    full.about = QStringLiteral("Cardiology\r\nOn call\\weekends");
    // A name of spaces counts as no name, so the card falls back to "@anon"; an e-mail of spaces
    // leaves out its line.
    FsUser blanks = member("   ", "anon");
    blanks.email = QStringLiteral("   ");
    // Both fields try to start a line of their own. In the name the break must come out as the two
    // characters \n, and in the link as %0A, with the colon as %3A.
    FsUser forged = member("Eve\nEND:VCARD", "eve\nTEL:1");
    const Row rows[] = {
        {"the five lines",
         member("Asha", "asha"),
         {"BEGIN:VCARD", "VERSION:3.0", "FN:Asha", "X-ZELQO:zelqo://u/asha", "END:VCARD"}},
        {"every field escaped",
         full,
         {"BEGIN:VCARD", "VERSION:3.0", "FN:Dr. Meera\\, MD", "TEL;TYPE=CELL:+919800000001",
          "EMAIL:meera@example.org", "ORG:AIIMS\\; Delhi", "NOTE:Cardiology\\nOn call\\\\weekends",
          "X-ZELQO:zelqo://u/meera", "END:VCARD"}},
        {"a blank name and e-mail",
         blanks,
         {"BEGIN:VCARD", "VERSION:3.0", "FN:@anon", "X-ZELQO:zelqo://u/anon", "END:VCARD"}},
        {"line breaks add no line",
         forged,
         {"BEGIN:VCARD", "VERSION:3.0", "FN:Eve\\nEND:VCARD", "X-ZELQO:zelqo://u/eve%0ATEL%3A1",
          "END:VCARD"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Splitting at real line breaks makes an unescaped break show up as an extra entry, so the
        // lists differ in length as well as in text.
        EXPECT_EQ(ContactCard::vcard(row.user).split(u'\n'), row.lines);
    }
    // Lines are joined, not ended, by a break; a trailing one would also show as an empty last
    // entry in the split above.
    EXPECT_FALSE(ContactCard::vcard(full).endsWith(u'\n'));
    // The shared text is the web link, a blank line and then the same card, with the same fallback
    // to the username.
    EXPECT_EQ(ContactCard::shareText(blanks, QStringLiteral("https://web.example")),
              QStringLiteral("Connect with @anon on Zelqo:\nhttps://web.example/u/anon\n\n") +
                  ContactCard::vcard(blanks));
    // The name is one path segment: a raw slash would split it and a raw question mark would start
    // a query, so they become %2F and %3F.
    EXPECT_EQ(ContactCard::userLink(QStringLiteral("https://web.example"), QStringLiteral("a/b?c")),
              QStringLiteral("https://web.example/u/a%2Fb%3Fc"));
}

TEST(ContactCardText, TheQrCodeReadsBackAsTheCard) {
    FsUser user = member("Dr. Meera Nair", "meera", "+919800000001");
    user.institution = QStringLiteral("AIIMS; Delhi");
    user.about = QStringLiteral("Cardiology\nOn call");
    QrCardView view;
    view.setText(ContactCard::vcard(user));
    ASSERT_TRUE(view.hasCode());
    // A full round trip: the card is drawn as a 600-pixel picture and read by the decoder, which
    // catches faults in both the encoding and the drawing.
    const QStringList read = platform::QrDecoder::decode(view.render(600));
    // Must hold before first() is called, which may not be used on an empty list.
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.first(), ContactCard::vcard(user));
    EXPECT_TRUE(read.first().contains(QStringLiteral("X-ZELQO:zelqo://u/meera")));

    QrCardView tooLong;
    // The largest QR code holds fewer than 3,000 bytes, so 8,000 characters can't fit, and the
    // view has to report that it has no code.
    tooLong.setText(QString(8000, u'x'));
    EXPECT_FALSE(tooLong.hasCode());
}

TEST(ProfileRules, UsernamesAndRows) {
    const struct {
        const char* typed;
        const char* problem;
    } names[] = {{"ab", "At least 3 characters"},
                 {"dr.who", "Only a-z, 0-9, _"},
                 {"dr-who", "Only a-z, 0-9, _"},
                 {"  Dr_Who ", ""},
                 {"abc", ""}};
    // An empty problem means the name is accepted. "  Dr_Who " passes although it has spaces and
    // capitals, so the rule judges the trimmed, lower-case form.
    for (const auto& n : names) {
        EXPECT_EQ(ProfileState::usernameProblem(QString::fromUtf8(n.typed)),
                  QString::fromUtf8(n.problem))
            << n.typed;
    }
    // Only the username is filled in. The about text of spaces must count as empty and give the
    // "Available" placeholder.
    FsUser bare = member("", "asha");
    bare.about = QStringLiteral("   ");
    const QList<ProfileState::Row> rows = ProfileState::rowsFor(bare);
    // Stops the test if the number of rows changes, since the checks below go by index.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].value, QStringLiteral("Add your name"));
    EXPECT_TRUE(rows[0].placeholder);
    EXPECT_EQ(rows[1].value, QStringLiteral("@asha"));
    EXPECT_EQ(rows[2].value, QStringLiteral("Available"));
    EXPECT_TRUE(rows[2].placeholder);
    EXPECT_EQ(rows[3].value, QStringLiteral("Add institution"));
    EXPECT_EQ(rows[4].value, QStringLiteral("—"));
    // The last row shows a dash rather than an invitation to add something, because it can't be
    // edited here.
    EXPECT_FALSE(rows[4].editable);
}

TEST(ProfileRules, ANameIsCountedAsItReadsAndLimitedToFiftyCharacters) {
    // The length is that of the trimmed name in visible characters, so "  Dr. Zoë Ng  " counts 10.
    // The pair of 50 and 51 letters marks the edge: 50 still fits.
    const struct {
        QString typed;
        int length;
        bool fits;
    } names[] = {
        {QStringLiteral("  Dr. Zoë Ng  "), 10, true},
        {QString(50, u'a'), 50, true},
        {QString(51, u'a'), 51, false},
        {QStringLiteral("Dr. ") + QString(46, QChar(0x00E9)), 50, true},
        // "e" and a combining acute accent are one letter, as on screen.
        {QStringLiteral("Dr. ") +
             QString(46, u'e').replace(QStringLiteral("e"), QStringLiteral("e\u0301")),
         50, true},
        {QStringLiteral("Dr. Meera Nair, Consultant Cardiothoracic and Vascular Surgeon"), 62,
         false},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.typed.toStdString());
        // Checked apart from the verdict, because the accented row has 4 + 46 × 2 = 96 UTF-16
        // units but must count 50; a plain size() would refuse it.
        EXPECT_EQ(DisplayNameRule::lengthOf(n.typed), n.length);
        EXPECT_EQ(ProfileState::nameProblem(n.typed).isEmpty(), n.fits);
    }
    // The message gives the real count, so the member knows how much to cut: here 12 characters.
    EXPECT_EQ(ProfileState::nameProblem(QString(62, u'a')),
              QStringLiteral("A name can have at most 50 characters; this one has 62."));
}

using People = chat_testing::TwoMembers;

// A name pasted past the limit stands in the field as pasted, with its count; "Save" brings the
// dialog back saying why, and nothing is stored until the name fits.
TEST_F(People, ANameTooLongIsRefusedWithAWordInsteadOfCut) {
    auto s = asha.scope();
    ui::Navigator nav;
    nav.resize(420, 760);
    auto* page = new ProfileScreen;
    nav.pushPage(page, ui::PageOptions{ui::PageTransition::None});
    nav.show();
    ProfileRow* nameRow = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (nameRow = page->findChild<ProfileRow*>()) != nullptr; }));
    // Taken before the dialog opens, to compare with after the refused save.
    const QString before = stored("users/" + a).get(QStringLiteral("displayName")).toString();
    // Finds a dialog by a text in one of its labels, since the first dialog and the one that comes
    // back share an object name. It waits for the dialog to appear and returns null if none does
    // in time.
    const auto openDialog = [&](const QString& text) -> ui::Dialog* {
        ui::Dialog* found = nullptr;
        waitUntil([&] {
            for (auto* d : nav.findChildren<ui::Dialog*>(QStringLiteral("profile_edit_dialog"))) {
                for (QLabel* label : d->findChildren<QLabel*>()) {
                    if (label->text().contains(text)) found = d;
                }
            }
            return found != nullptr;
        });
        return found;
    };
    nameRow->click();
    ui::Dialog* dialog = openDialog(QStringLiteral("Your name"));
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    const QString tooLong =
        QStringLiteral("Dr. Meera Nair, Consultant Cardiothoracic and Vascular Surgeon");
    // Selecting everything first makes the insert replace the old name, as a paste over a
    // selection does.
    field->selectAll();
    field->insert(tooLong);  // as pasted
    // The field must not cut the text to the limit; otherwise a shortened name could be saved
    // without a word.
    EXPECT_EQ(field->text(), tooLong);
    auto* count = dialog->findChild<QLabel*>(QStringLiteral("profile_edit_count"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), QStringLiteral("62/50"));
    dialog->button(1)->click();  // "Save"

    // The reason in the text tells the second dialog from the first. QPointer turns null if the
    // dialog is deleted, so the check below never looks at a dead pointer.
    QPointer<ui::Dialog> again =
        openDialog(QStringLiteral("A name can have at most 50 characters; this one has 62."));
    ASSERT_FALSE(again.isNull());
    field = again->findChild<QLineEdit*>();
    EXPECT_EQ(field->text(), tooLong);
    // Gives a wrongly started write time to reach the store; without it the next check could pass
    // too early.
    pump();
    EXPECT_EQ(stored("users/" + a).get(QStringLiteral("displayName")).toString(), before);

    // The same dialog is used again, which shows that a refusal leaves it working.
    field->setText(QStringLiteral("Dr. Meera Nair"));
    again->button(1)->click();
    ASSERT_TRUE(waitUntil([&] {
        return stored("users/" + a).get(QStringLiteral("displayName")).toString() ==
               QStringLiteral("Dr. Meera Nair");
    }));
}

TEST_F(People, SavesTakeTheOtherFieldsFromTheLiveRecord) {
    // Claims the username for the second member, so the attempt to take it below meets an owner.
    put(QStringLiteral("usernames/ben"), {{"uid", b}});
    auto s = asha.scope();
    ProfileState state;
    QSignalSpy messages(&state, &ProfileState::message);
    state.start();
    // The record has to be there first: the checks below read through me(), which is empty until
    // then.
    ASSERT_TRUE(waitUntil([&] { return state.me().has_value(); }));
    // Another device changes the about text; the name saved here must not undo it.
    await(asha.admin().doc("users/" + a).set({{"about", "On leave"}}, backend::SetOptions{true}));
    // The name is saved only after the change from elsewhere has arrived, so the save has the new
    // about text to work with.
    ASSERT_TRUE(waitUntil([&] { return state.me()->about == QStringLiteral("On leave"); }));
    state.save(ProfileState::Field::Name, QStringLiteral("   "));  // blank: ignored
    // The spaces around the name are dropped before it is stored.
    state.save(ProfileState::Field::Name, QStringLiteral("  Dr. Asha Rao "));
    ASSERT_TRUE(
        waitUntil([&] { return state.me()->displayName == QStringLiteral("Dr. Asha Rao"); }));
    // A save that wrote back the fields as first loaded would have undone "On leave".
    EXPECT_EQ(state.me()->about, QStringLiteral("On leave"));

    // The capitals don't get around the claim: the name is looked up as "ben", and the message
    // shows it that way.
    state.save(ProfileState::Field::Username, QStringLiteral("BEN"));  // Ben's
    // wait() sees only signals that come after it starts, so the count is checked first in case
    // the message is already in.
    ASSERT_TRUE(messages.count() > 0 || messages.wait());
    EXPECT_EQ(messages.at(0).at(0).toString(), QStringLiteral("@ben is taken — try another"));
    state.save(ProfileState::Field::Username, QStringLiteral("  Asha_R "));
    ASSERT_TRUE(waitUntil([&] { return state.me()->username == QStringLiteral("asha_r"); }));
}

TEST_F(People, PeerNamesByContactDisplayNameAndUsername) {
    // A member with a username and a phone number but no display name, to reach the fallbacks.
    putUser(QStringLiteral("u-nameless"), QStringLiteral("+15550000009"), QStringLiteral("quiet"),
            QString());
    auto s = asha.scope();
    PeerProfileState nameless(QStringLiteral("u-nameless"));
    nameless.start(false);
    ASSERT_TRUE(waitUntil([&] { return !nameless.isLoading(); }));
    // Without a display name the username stands in, with its @. The monogram skips that sign and
    // takes the first letter as a capital.
    EXPECT_EQ(nameless.shownName(), QStringLiteral("@quiet"));
    EXPECT_EQ(nameless.monogram(), QStringLiteral("Q"));
    EXPECT_EQ(nameless.saveName(), QStringLiteral("@quiet"));
    EXPECT_EQ(nameless.lastSeenText(), QStringLiteral("Hidden"));
    PeerInfoSheet sheet(QStringLiteral("u-nameless"));
    ASSERT_TRUE(waitUntil([&] { return !sheet.state().isLoading(); }));
    // Unlike the profile page, the sheet heads this member with the phone number and not with the
    // username.
    EXPECT_EQ(sheet.headline(), QStringLiteral("+15550000009"));
    EXPECT_EQ(sheet.statusLine(), QStringLiteral("Not a contact  •  No common groups"));

    // No such user is stored. Loading must still come to an end, with an empty user() instead of a
    // page that waits forever.
    PeerProfileState gone(QStringLiteral("u-gone"));
    gone.start(false);
    ASSERT_TRUE(waitUntil([&] { return !gone.isLoading(); }));
    EXPECT_FALSE(gone.user());
    // One of each form: a count of 1 takes the singular, 2 the plural.
    EXPECT_EQ(PeerProfileState::documentsTitle(1), QStringLiteral("1 document"));
    EXPECT_EQ(PeerProfileState::groupsHeader(2), QStringLiteral("2 groups in common"));
}

// A new message in any of my chats does not rebuild the peer's page: the place scrolled to
// stays; a change the page shows (a new shared photo's worth of groups) keeps it too.
TEST_F(People, ThePeerProfileKeepsItsScrollWhenMyChatsMove) {
    const QString direct = directChat();
    QStringList groups;
    // Eight common groups make the page taller than its 480-pixel window, so there is something to
    // scroll.
    for (int i = 0; i < 8; ++i) groups << group({b});
    auto s = asha.scope();
    PeerProfileScreen page(b);
    page.resize(420, 480);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.state().commonGroups().size() == 8; }));
    pump();
    auto* scroll = page.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // A scroll bar clamps what it is given: with a shorter range the 100 set next would become
    // less and the later checks would mean nothing.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 100);
    scroll->verticalScrollBar()->setValue(100);
    // Attached only once the page has settled, so it counts changes caused by the messages and not
    // by the first load.
    QSignalSpy rebuilt(&page.state(), &PeerProfileState::changed);
    // The content widget is replaced on a rebuild, so its address tells whether one took place.
    // The pointer is only compared later, never followed.
    const QWidget* body = scroll->widget();

    // One message in a shared group and one in the direct chat: both move my chat list, but
    // neither changes what the profile shows.
    sendText(ben, groups.first(), QStringLiteral("Rounds at 9"));
    sendText(ben, direct, QStringLiteral("See you there"));
    pump();
    EXPECT_EQ(rebuilt.count(), 0);
    EXPECT_EQ(scroll->widget(), body);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 100);

    group({b});  // one more group in common: rebuilt, in the same place
    ASSERT_TRUE(waitUntil([&] { return page.state().commonGroups().size() == 9; }));
    pump();
    // A different body proves that the rebuild did happen, so the unchanged scroll value comes
    // from restoring the place and not from doing nothing.
    EXPECT_NE(scroll->widget(), body);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 100);
}

// Asha blocks Ben: his message and his call to her are refused, and her last seen leaves
// his chat header; once she unblocks him, both work again and her last seen is back.
TEST_F(People, ABlockStopsMessagesCallsAndLastSeenUntilItIsLifted) {
    const QString chatId = directChat();
    put("users/" + a, {{"lastSeenAt", backend::Value::serverTimestamp()},
                       {"isOnline", true},
                       {"phoneE164", "+15550000001"},
                       {"username", "asha"},
                       {"displayName", "Asha"},
                       {"verified", true}});
    ChatScreen* screen = openChat(ben, chatId, QStringLiteral("Asha"));
    // The last seen must be in the header before the block; otherwise its absence later would
    // prove nothing.
    ASSERT_TRUE(waitUntil([&] { return screen->state().headerLastSeen().has_value(); }));

    {
        auto s = asha.scope();
        PeerProfileState peer(b);
        // Listening before block() is called, so the signal can't be missed. It carries the name
        // of the blocked member.
        QSignalSpy blocked(&peer, &PeerProfileState::blocked);
        peer.start(false);
        ASSERT_TRUE(waitUntil([&] { return !peer.isLoading(); }));
        peer.block();
        ASSERT_TRUE(blocked.count() > 0 || blocked.wait());
        EXPECT_EQ(blocked.at(0).at(0).toString(), QStringLiteral("Ben Okafor"));
    }
    // The chat was open before the block and is not reopened, so this also shows that the header
    // follows the change live.
    ASSERT_TRUE(waitUntil([&] { return !screen->state().headerLastSeen().has_value(); }));
    QString failure;
    // Keeps the error text of a failed send, which the wait below looks for.
    QObject::connect(&screen->state(), &ChatScreenState::sendFailed,
                     [&](const QString& error, const QString&) { failure = error; });
    {
        auto s = ben.scope();
        screen->composer()->setText(QStringLiteral("Are you there?"));
        screen->send();
        ASSERT_TRUE(waitUntil([&] { return !failure.isEmpty(); }));
        EXPECT_EQ(failure, QStringLiteral("Send failed: You can't send messages in this chat."));
        // The refusal reaches the caller as an exception out of await. If none comes, ADD_FAILURE
        // marks the test as failed, since nothing else would.
        try {
            (void)await(CallsRepo::instance().ring(a, CallType::Audio));
            ADD_FAILURE() << "rang someone who blocked him";
        } catch (const backend::BackendError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("permission-denied"));
        }
    }
    // Asha still writes to him.
    sendText(asha, chatId, QStringLiteral("Blocked you by mistake"));

    {
        auto s = asha.scope();
        BlockedUsersState list;
        list.start();
        // The block and the name of the blocked member can arrive at different times, so the wait
        // asks for both.
        ASSERT_TRUE(waitUntil([&] {
            return list.blocks().size() == 1 && list.titleOf(b) == QStringLiteral("Ben Okafor");
        }));
        // The space at the end of the prefix matters: it shows that a date follows, unlike the
        // bare "Blocked" used while no date is known.
        EXPECT_TRUE(BlockedUsersState::subtitleOf(list.blocks().first())
                        .startsWith(QStringLiteral("Blocked ")));
        list.unblock(b);
        ASSERT_TRUE(waitUntil([&] { return list.blocks().isEmpty(); }));
    }
    // The same open chat gets the last seen back, again without reopening it.
    ASSERT_TRUE(waitUntil([&] { return screen->state().headerLastSeen().has_value(); }));
    sendText(ben, chatId, QStringLiteral("No problem"));
    auto s = ben.scope();
    // A call that was placed has an id; a refused one would throw here and fail the test.
    EXPECT_FALSE(await(CallsRepo::instance().ring(a, CallType::Audio)).callId.isEmpty());
}

TEST(BlockedUsersTexts, TheDateOnceKnown) {
    // A block can be without its date, and the text then leaves it out instead of showing an empty
    // or made-up one.
    EXPECT_EQ(BlockedUsersState::subtitleOf(BlockRecord{QStringLiteral("u"), std::nullopt}),
              QStringLiteral("Blocked"));
    // Noon UTC is still 5 March in time zones from UTC-12 to just short of UTC+12, so the expected
    // day hardly depends on where the test runs.
    const base::DateTime at = base::DateTime::fromIsoString(QStringLiteral("2026-03-05T12:00:00Z"));
    EXPECT_EQ(BlockedUsersState::subtitleOf(BlockRecord{QStringLiteral("u"), at}),
              QStringLiteral("Blocked Mar 5, 2026"));
}

// The store refuses users' documents and lets everything else through.
class NoProfileWrites final : public backend::local::Rules {
public:
    // Both conditions must hold for a refusal: creating or reading a user's document still passes.
    // The prefix also covers documents nested under a user, such as the blocked list.
    [[nodiscard]] bool allows(const backend::local::RuleRequest& r) const override {
        return !(r.path.startsWith("users/") && r.access == backend::local::Access::Update);
    }
};

TEST_F(People, APhotoChoiceIsStoredAndAFailedOneIsPutBack) {
    auto s = asha.scope();
    ProfilePhotoPrivacyState state;
    QSignalSpy messages(&state, &ProfilePhotoPrivacyState::message);
    state.start();
    ASSERT_TRUE(waitUntil([&] { return !state.isLoading(); }));
    // With nothing stored yet, the choice reads as "everyone".
    EXPECT_EQ(state.selected(), QStringLiteral("everyone"));
    state.choose(QStringLiteral("nobody"));
    // This relies on choose() marking the state as saving before it returns; otherwise the wait
    // would end at once and the store be read too early.
    ASSERT_TRUE(waitUntil([&] { return !state.isSaving(); }));
    EXPECT_EQ(stored("users/" + a).get("profilePhotoPrivacy"), backend::Value("nobody"));

    // The rule is put in only after the first save, so "nobody" is a stored choice that the failed
    // one can fall back to.
    asha.backend().engine().setRules(std::make_shared<NoProfileWrites>());
    state.choose(QStringLiteral("contacts"));
    ASSERT_TRUE(messages.count() > 0 || messages.wait());
    EXPECT_TRUE(messages.at(0).at(0).toString().startsWith(QStringLiteral("Couldn't save: ")));
    // The screen must show what is stored: "contacts" was refused, so the selection returns to
    // "nobody", and saving has ended so that another try is possible.
    EXPECT_EQ(state.selected(), QStringLiteral("nobody"));
    EXPECT_FALSE(state.isSaving());
}

}  // namespace
