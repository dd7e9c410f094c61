/*
 * Checks how ContactBook fills its number-to-name index from two sources: the device's contacts,
 * read by syncIfAllowed and resyncFromOs, and the signed-in account's contact_book/index document,
 * followed after startDesktopSubscription. Tests set up fake contacts, permissions, storage boxes
 * and backend documents in a TestEnvironment, drive the book, then look at its lookups, change
 * signals and logs. ContactBook::instance() is shared state that goes with the environment, so the
 * environment has to exist before the book is fetched. Device syncs also keep the index and two
 * markers in a box named contact_book, which init loads again after a restart.
 */
#include <gtest/gtest.h>

#include "backend/firestore.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "base/log.h"
#include "core/contacts/contact_book.h"
#include "platform/desktop_contacts_provider.h"
#include "platform/file_key_value_box.h"
#include "platform/platform_errors.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using platform::ContactsPermission;
using platform::DeviceContact;
using testing_support::await;
using testing_support::pump;

namespace {

// Counts the change notifications of the book.
struct ChangeCounter {
    // Counting starts at construction, so a test creates the counter just before the step whose
    // signals it wants to measure.
    explicit ChangeCounter(ContactBook& book) {
        QObject::connect(&book, &ContactBook::changed, &context, [this] { ++count; });
    }
    // Receiver of the connection. When it is destroyed Qt drops the connection, so the lambda's
    // captured this cannot outlive the counter even though the book may.
    QObject context;
    int count = 0;
};

// The phone-book document the member's phone keeps, as the backend stores it.
void writePhoneBook(testing_support::TestEnvironment& t, const QString& uid,
                    const backend::Fields& data) {
    // Writes by uid whichever account is signed in, which lets a test change the document of an
    // account that is not the current one.
    await(t.backend()
              .adminFirestore()
              .doc(QStringLiteral("users/%1/contact_book/index").arg(uid))
              .set(data));
    // The await covers only the write itself. Callers assert on the book straight afterwards, so
    // pending deliveries have to run here.
    pump();
}

// Wraps the pairs in the document's shape: {"5551234567", "Mom"} becomes {"entries":
// {"5551234567": "Mom"}}. Keys go in exactly as given, so callers pass numbers already reduced to
// digits.
backend::Fields entries(std::initializer_list<std::pair<const char*, const char*>> list) {
    backend::Fields map;
    for (const auto& [key, name] : list)
        map.insert(QString::fromLatin1(key), QString::fromUtf8(name));
    return backend::Fields{{QStringLiteral("entries"), map}};
}

// Fixture for the device path. Permission is granted up front so that syncIfAllowed gets as far as
// reading contacts without prompting.
class ContactBookSync : public ::testing::Test {
protected:
    void SetUp() override {
        t.platform().contacts->setPermission(ContactsPermission::granted,
                                             ContactsPermission::granted);
    }
    testing_support::TestEnvironment t;
};

// The expected results fit a key made of the digits alone, cut to the last ten: "098765 43210" has
// eleven digits and "+91 98765 43210" twelve, and both give 9876543210. Fewer than seven digits
// give no key, so "12-34-56" is never indexed.
TEST_F(ContactBookSync, IndexesNumbersByTheirPhoneKey) {
    t.platform().contacts->setContacts({
        DeviceContact{QStringLiteral("Asha Rao"), {QStringLiteral("(555) 123-4567")}},
        DeviceContact{QStringLiteral("Short"), {QStringLiteral("12-34-56")}},
        DeviceContact{QStringLiteral("Seven"), {QStringLiteral("765 4321")}},
        DeviceContact{QStringLiteral("Trunk"), {QStringLiteral("098765 43210")}},
    });
    ContactBook& book = ContactBook::instance();
    ChangeCounter changes(book);
    EXPECT_TRUE(await(book.syncIfAllowed()));
    // One signal for the whole sync, not one for each contact.
    EXPECT_EQ(changes.count, 1);

    struct Case {
        const char* phone;
        std::optional<const char*> name;
    };
    const Case cases[] = {
        {"5551234567", "Asha Rao"},
        {"+1 (555) 123-4567", "Asha Rao"},  // country code, brackets, spaces and a dash
        {"1-555-123-4567", "Asha Rao"},
        {"123456", std::nullopt},  // six digits have no key
        {"7654321", "Seven"},      // seven digits are their own key
        {"+91 98765 43210", "Trunk"},
        {"", std::nullopt},
        {"no digits", std::nullopt},
    };
    for (const Case& c : cases) {
        // A miss is nullopt, not an empty string, so the expectation is built as an optional and
        // compared as one.
        const std::optional<QString> expected =
            c.name ? std::optional<QString>(QString::fromUtf8(*c.name)) : std::nullopt;
        EXPECT_EQ(book.nameFor(QString::fromLatin1(c.phone)), expected) << c.phone;
    }
    // Phones come back as keys, not as typed in the contact, and the comparison also fixes their
    // order. "Short" is missing because it has no key.
    EXPECT_EQ(book.allKnownPhones(),
              (QStringList{QStringLiteral("5551234567"), QStringLiteral("7654321"),
                           QStringLiteral("9876543210")}));
}

// Names are trimmed before the blank check, so three spaces count as no name. "555 000 2222"
// reduces to a key that Dr. Menon already holds, so Reception does not replace him.
TEST_F(ContactBookSync, BlankNamesAreSkippedAndTheFirstContactKeepsASharedNumber) {
    t.platform().contacts->setContacts({
        DeviceContact{QStringLiteral("   "), {QStringLiteral("5550001111")}},
        DeviceContact{QStringLiteral("  Dr. Menon "),
                      {QStringLiteral("5550002222"), QStringLiteral("+15550003333")}},
        DeviceContact{QStringLiteral("Reception"), {QStringLiteral("555 000 2222")}},
    });
    ContactBook& book = ContactBook::instance();
    ASSERT_TRUE(await(book.syncIfAllowed()));
    EXPECT_EQ(book.nameFor(QStringLiteral("5550001111")), std::nullopt);
    EXPECT_EQ(book.nameFor(QStringLiteral("5550002222")), QStringLiteral("Dr. Menon"));
    EXPECT_EQ(book.nameFor(QStringLiteral("5550003333")), QStringLiteral("Dr. Menon"));
    // Size counts indexed numbers, not contacts: both belong to Dr. Menon.
    EXPECT_EQ(book.size(), 2);
}

TEST_F(ContactBookSync, TheBoxCarriesTheIndexAcrossARestartWithoutItsMarkers) {
    t.platform().contacts->setContacts(
        {DeviceContact{QStringLiteral("Asha"), {QStringLiteral("5551234567")}}});
    ASSERT_TRUE(await(ContactBook::instance().syncIfAllowed()));
    platform::FileKeyValueBox& box = t.platform().boxes->box(QStringLiteral("contact_book"));
    EXPECT_EQ(box.get(QStringLiteral("__asked__")), QStringLiteral("1"));
    // The sync time is stored as milliseconds since the epoch, taken from the environment's clock,
    // which is why an exact match can be expected.
    EXPECT_EQ(box.get(QStringLiteral("__lastSync__")),
              QString::number(t.clock().now().toMillisecondsSinceEpoch()));

    // Closing the boxes and dropping the instance imitates a restart: the next instance() starts
    // empty and can only learn the number from what was stored.
    t.platform().boxes->closeAll();
    t.env().reset<ContactBook>();
    ContactBook& restarted = ContactBook::instance();
    EXPECT_FALSE(restarted.hasAsked());  // not open yet
    await(restarted.init());
    EXPECT_TRUE(restarted.hasAsked());
    // The markers share the box with the phone entries, so loading has to leave them out or
    // "__asked__" would show up here as a phone.
    EXPECT_EQ(restarted.allKnownPhones(), QStringList{QStringLiteral("5551234567")});
    EXPECT_EQ(restarted.nameFor(QStringLiteral("+1 555 123 4567")), QStringLiteral("Asha"));
}

// A plain denial may be asked again, a permanent one only when forced, and a granted permission is
// not asked for even when forced.
TEST_F(ContactBookSync, PromptsOnlyWhenAllowedTo) {
    struct Case {
        ContactsPermission now;
        bool forcePrompt;
        bool expectPrompt;
    };
    const Case cases[] = {
        {ContactsPermission::denied, false, true},
        {ContactsPermission::permanentlyDenied, false, false},
        {ContactsPermission::permanentlyDenied, true, true},
        {ContactsPermission::granted, true, false},
    };
    for (const Case& c : cases) {
        // A new environment for each row resets the request count and the asked marker. The book
        // must be fetched after it, inside the loop.
        testing_support::TestEnvironment env;
        env.platform().contacts->setPermission(c.now, c.now);
        ContactBook& book = ContactBook::instance();
        base::LogCapture logs;
        // Both permission arguments are the same value, so a prompt does not alter the outcome and
        // the result depends on the row's permission alone.
        EXPECT_EQ(await(book.syncIfAllowed(c.forcePrompt)), c.now == ContactsPermission::granted);
        EXPECT_EQ(env.platform().contacts->requestCount(), c.expectPrompt ? 1 : 0);
        // The marker is set even in the rows where no prompt was shown.
        EXPECT_TRUE(book.hasAsked());
        if (c.now != ContactsPermission::granted) {
            EXPECT_TRUE(logs.contains(QStringLiteral("[contacts] permission ") +
                                      platform::contactsPermissionName(c.now) +
                                      QStringLiteral("; skipping sync")));
        }
    }
}

TEST_F(ContactBookSync, AFailedReadKeepsTheIndex) {
    t.platform().contacts->setContacts(
        {DeviceContact{QStringLiteral("Asha"), {QStringLiteral("5551234567")}}});
    ContactBook& book = ContactBook::instance();
    ASSERT_TRUE(await(book.syncIfAllowed()));
    // A read that throws is caught by the sync, logged and turned into false. The index may be
    // replaced only after a successful read, so Asha stays.
    t.platform().contacts->setReadFailure(
        std::make_exception_ptr(base::Error(QStringLiteral("address book locked"))));
    base::LogCapture logs;
    EXPECT_FALSE(await(book.syncIfAllowed()));
    EXPECT_TRUE(logs.contains(QStringLiteral("[contacts] sync failed: address book locked")));
    EXPECT_EQ(book.nameFor(QStringLiteral("5551234567")), QStringLiteral("Asha"));

    // An empty exception pointer clears the read failure, leaving the box write as the only thing
    // that can go wrong next.
    t.platform().contacts->setReadFailure({});
    t.platform().boxes->box(QStringLiteral("contact_book")).setFailWrites(true);
    t.platform().contacts->setContacts(
        {DeviceContact{QStringLiteral("Other"), {QStringLiteral("5559999999")}}});
    // The marker is written first, so a box that cannot be written fails the caller.
    EXPECT_THROW(await(book.resyncFromOs()), base::Error);
    // The different contact set makes this telling: had the failed resync touched the index,
    // 5559999999 would be here.
    EXPECT_EQ(book.allKnownPhones(), QStringList{QStringLiteral("5551234567")});
}

// init swallows the failure to open, but a device sync does not, because it has to store its
// marker. The desktop subscription needs no box and still fills the index in memory.
TEST(ContactBook, ABoxThatWillNotOpenLeavesAnIndexInMemoryAndSyncFails) {
    testing_support::TestEnvironment t;
    t.platform().boxes->setFailOpen(true);
    ContactBook& book = ContactBook::instance();
    base::LogCapture logs;
    await(book.init());
    EXPECT_TRUE(
        logs.contains(QStringLiteral("[contacts] init failed (continuing without cache): ")));
    EXPECT_FALSE(book.hasAsked());
    EXPECT_THROW(await(book.syncIfAllowed()), base::StateError);

    const QString uid = t.signIn();
    await(book.startDesktopSubscription());
    writePhoneBook(t, uid, entries({{"5551234567", "Asha"}}));
    EXPECT_EQ(book.nameFor(QStringLiteral("5551234567")), QStringLiteral("Asha"));
}

TEST(ContactBook, OnThisDesktopTheDeviceBookIsReportedUnavailable) {
    testing_support::TestEnvironment t;
    // The provider is swapped before the book is first fetched, so the book cannot have picked up
    // the fake one.
    t.env().provide<platform::ContactsProvider>(
        std::make_shared<platform::DesktopContactsProvider>());
    ContactBook& book = ContactBook::instance();
    base::LogCapture logs;
    EXPECT_FALSE(await(book.resyncFromOs()));
    EXPECT_TRUE(
        logs.contains(QStringLiteral("[contacts] resync skipped — permission not granted")));
    // Forcing the prompt makes no difference without a phone book: the call returns false instead
    // of throwing, and the attempt is still marked as asked.
    EXPECT_FALSE(await(book.syncIfAllowed(true)));
    EXPECT_TRUE(
        logs.contains(QStringLiteral("[contacts] no phone book on this computer; skipping sync")));
    EXPECT_TRUE(book.hasAsked());
    EXPECT_EQ(book.size(), 0);
}

// Unlike a failed read, which becomes false, an error while querying the permission passes through
// both sync calls to the caller.
TEST(ContactBook, APlatformThatCannotTellThePermissionFailsTheCaller) {
    testing_support::TestEnvironment t;
    t.platform().contacts->setStatusFailure(
        std::make_exception_ptr(platform::UnsupportedError(QStringLiteral("no phone book"))));
    ContactBook& book = ContactBook::instance();
    EXPECT_THROW(await(book.syncIfAllowed()), platform::UnsupportedError);
    EXPECT_TRUE(book.hasAsked());  // written before the question
    EXPECT_THROW(await(book.resyncFromOs()), platform::UnsupportedError);
}

class ContactBookDesktop : public ::testing::Test {
protected:
    testing_support::TestEnvironment t;
    // Must stay declared after t. Members are initialised in declaration order, and instance()
    // needs the environment to be in place.
    ContactBook& book = ContactBook::instance();
};

TEST_F(ContactBookDesktop, FollowsThePhoneBookDocumentOfWhoeverIsSignedIn) {
    const QString asha = t.signIn(QStringLiteral("+919800000001"));
    // Creates the second account and returns its uid while Asha stays signed in, so both documents
    // can exist before the subscription starts.
    const QString ravi =
        t.backend().localAuth().ensurePhoneAccount(QStringLiteral("+919800000002"));
    writePhoneBook(t, asha, entries({{"5551234567", "Mom"}}));
    writePhoneBook(t, ravi, entries({{"5557654321", "Dr. Iyer"}}));

    ChangeCounter changes(book);
    await(book.startDesktopSubscription());
    pump();
    EXPECT_EQ(book.nameFor(QStringLiteral("+1 555 123 4567")), QStringLiteral("Mom"));
    EXPECT_EQ(changes.count, 1);

    writePhoneBook(t, asha, entries({{"5551234567", "Mother"}, {"5550000000", "Clinic"}}));
    EXPECT_EQ(book.nameFor(QStringLiteral("5551234567")), QStringLiteral("Mother"));
    EXPECT_EQ(book.size(), 2);

    t.signOut();
    EXPECT_EQ(book.size(), 0);
    // One change for the first document, one for the rewrite and one for the sign-out, which has
    // emptied the index by the time signOut returns.
    EXPECT_EQ(changes.count, 3);

    // The subscription is not started again: it follows the account, and Ravi's document was
    // already waiting.
    t.signIn(QStringLiteral("+919800000002"));
    EXPECT_EQ(book.nameFor(QStringLiteral("5551234567")), std::nullopt);
    EXPECT_EQ(book.nameFor(QStringLiteral("5557654321")), QStringLiteral("Dr. Iyer"));
}

TEST_F(ContactBookDesktop, AnotherAccountSigningInNeverSeesThePreviousNames) {
    const QString asha = t.signIn(QStringLiteral("+919800000001"));
    writePhoneBook(t, asha, entries({{"5551234567", "Mom"}}));
    await(book.startDesktopSubscription());
    pump();
    ASSERT_EQ(book.nameFor(QStringLiteral("5551234567")), QStringLiteral("Mom"));

    // Straight from one account to another, and the new one has no phone book yet.
    ChangeCounter changes(book);
    base::LogCapture logs;
    const QString ravi = t.signIn(QStringLiteral("+919800000002"));
    EXPECT_EQ(book.size(), 0);
    EXPECT_EQ(book.nameFor(QStringLiteral("5551234567")), std::nullopt);
    // Only a lower bound, since clearing the old names and finding no document may signal
    // separately.
    EXPECT_GE(changes.count, 1);
    EXPECT_TRUE(logs.contains(QStringLiteral("[contacts] desktop: no contact_book/index doc yet")));

    // A late change to the old account's book does not reach the new account either.
    writePhoneBook(t, asha, entries({{"5551234567", "Mom again"}}));
    EXPECT_EQ(book.size(), 0);
    writePhoneBook(t, ravi, entries({{"5557654321", "Dr. Iyer"}}));
    EXPECT_EQ(book.allKnownPhones(), QStringList{QStringLiteral("5557654321")});
}

// The steps build on each other, with sizes 2, 1, 1 and 0. Each check means something only because
// the step before left a different or non-empty index.
TEST_F(ContactBookDesktop, DocumentsWithoutEntriesOrOfTheWrongShape) {
    const QString uid = t.signIn();
    await(book.startDesktopSubscription());
    pump();
    writePhoneBook(t, uid, entries({{"5551234567", "Mom"}, {"5550000000", "Clinic"}}));
    ASSERT_EQ(book.size(), 2);

    // Entries that are not names are skipped, the others stand.
    backend::Fields mixed{{QStringLiteral("5551234567"), QStringLiteral("Mom")},
                          {QStringLiteral("5550000000"), 42}};
    writePhoneBook(t, uid, backend::Fields{{QStringLiteral("entries"), mixed}});
    EXPECT_EQ(book.allKnownPhones(), QStringList{QStringLiteral("5551234567")});

    // "entries" that is not a map leaves the index as it was.
    writePhoneBook(t, uid, backend::Fields{{QStringLiteral("entries"), QStringLiteral("oops")}});
    EXPECT_EQ(book.size(), 1);

    // A document without "entries" empties it.
    writePhoneBook(t, uid, backend::Fields{{QStringLiteral("updatedAt"), 1}});
    EXPECT_EQ(book.size(), 0);
}

TEST_F(ContactBookDesktop, TheDocumentStandsOverABoxThatOpensLate) {
    platform::FileKeyValueBox& box = t.platform().boxes->box(QStringLiteral("contact_book"));
    // Seeds the box directly in the form a sync would store, with the phone key mapped to the
    // name.
    await(box.put(QStringLiteral("5559999999"), QStringLiteral("Cached")));
    const QString uid = t.signIn();
    writePhoneBook(t, uid, entries({{"5551234567", "Mom"}}));
    await(book.startDesktopSubscription());
    pump();
    // init runs after the document has arrived, so the cached number must neither replace its
    // entries nor be merged with them.
    await(book.init());
    EXPECT_EQ(book.allKnownPhones(), QStringList{QStringLiteral("5551234567")});
}

TEST_F(ContactBookDesktop, DisposeStopsFollowingTheDocument) {
    const QString uid = t.signIn();
    await(book.startDesktopSubscription());
    pump();
    // Attached once the subscription has settled, so any signal counted comes from after dispose.
    ChangeCounter changes(book);
    book.dispose();
    writePhoneBook(t, uid, entries({{"5551234567", "Mom"}}));
    // Signing out as well checks that the book has stopped reacting to account changes, not just
    // to the document.
    t.signOut();
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(book.size(), 0);
}

}  // namespace
