/*
 * Drives the contact picker's model from the phone book to the confirmed choice: it loads
 * colleagues by the numbers in the book, lists, searches and selects them, adds others by number
 * or username, and hands the selection to a confirm callback. The fixture replaces both ends of
 * that path, with a look-up that counts, waits or fails on request and a confirm step that does
 * the same. Profiles and contacts are read during load, so a test sets them up first. The texts
 * the models emit collect in one list of the fixture.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "base/promise.h"
#include "core/contacts/contact_book.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/users_repo.h"
#include "core/picker/colleague_lookup.h"
#include "core/picker/contact_picker_model.h"
#include "testing/qt_print.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using backend::Fields;
using platform::ContactsPermission;
using platform::DeviceContact;
using testing_support::await;
using testing_support::pump;
using testing_support::TestEnvironment;

namespace {

// The direct look-ups, counted, with the phone-list queries held on request.
class CountingLookup final : public ColleagueLookup {
public:
    // Notes the size of the chunk, then waits if hold is set, so that queries started together
    // pile up in held until releaseAll. The count of running queries drops before a failure is
    // thrown, so a failed query does not stay counted. What gets past both goes to the real
    // look-up.
    QCoro::Task<QList<FsUser>> fetchByPhones(QStringList phones) override {
        chunkSizes.append(int(phones.size()));
        ++inFlight;
        maxInFlight = std::max(maxInFlight, inFlight);
        if (hold) {
            base::Promise<void> release;
            // The list gets a copy while the coroutine waits on its own promise. Resolving the
            // copy wakes it, as the two share one state.
            held.append(release);
            co_await release;
        }
        --inFlight;
        if (phoneListFailure) std::rethrow_exception(phoneListFailure);
        co_return co_await direct_.fetchByPhones(phones);
    }
    QCoro::Task<std::optional<FsUser>> fetchByPhoneE164(QString phone) override {
        // Noted before the failure is thrown, so a failed look-up still shows which number was
        // asked for.
        phoneLookups.append(phone);
        if (lookupFailure) std::rethrow_exception(lookupFailure);
        co_return co_await direct_.fetchByPhoneE164(phone);
    }
    QCoro::Task<std::optional<FsUser>> fetchByUsername(QString username) override {
        if (lookupFailure) std::rethrow_exception(lookupFailure);
        co_return co_await direct_.fetchByUsername(username);
    }
    void releaseAll() {
        // The list is emptied before anything is resolved. A resumed query can let the model start
        // the next one, which appends to held; that one belongs to the next round, and would
        // change the list during the walk if it were walked directly.
        const auto waiting = std::exchange(held, {});
        for (auto p : waiting) p.resolve();
    }

    QList<int> chunkSizes;
    QStringList phoneLookups;
    int inFlight = 0;
    int maxInFlight = 0;
    bool hold = false;
    // One promise for each waiting query, so its size is the size of the current wave.
    QList<base::Promise<void>> held;
    // Thrown by the list queries only. Looking up one person has its own failure below, so a
    // picker can load well and then fail to add someone.
    std::exception_ptr phoneListFailure;
    std::exception_ptr lookupFailure;

private:
    DirectColleagueLookup direct_;
};

// Keeps the order of the list, so a comparison checks the sorting as well as who is there.
QStringList uidsOf(const QList<FsUser>& users) {
    QStringList out;
    for (const FsUser& u : users) out << u.uid;
    return out;
}
QStringList titlesOf(const QList<PickerRow>& rows) {
    QStringList out;
    for (const PickerRow& r : rows) out << r.title;
    return out;
}

// A confirm step whose outcome the test decides.
struct ConfirmProbe {
    // One entry for each run, with the colleagues in the order they were handed over. It is added
    // before the hold and the failure, so runs that wait or fail count too.
    QList<QList<FsUser>> calls;
    std::exception_ptr failure;
    bool hold = false;
    base::Promise<void> release;

    ContactPickerModel::ConfirmFn fn() {
        // The callback holds a pointer to this probe, which must outlive the models using it. The
        // probe is a member of the fixture, while the models are locals of the tests.
        return [this](QList<FsUser> users) { return run(std::move(users)); };
    }
    QCoro::Task<> run(QList<FsUser> users) {
        calls.append(users);
        if (hold) co_await release;
        if (failure) std::rethrow_exception(failure);
    }
};

// Me (+91 …01) with colleagues on the network; some of them are in my phone book.
class PickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        me = t.signIn(QStringLiteral("+919800000001"));
        // Signing in gives the account; this writes its profile. The +91 number in it sets the
        // calling code for phone-book numbers that bring none.
        me = user(me, "+919800000001", "Me Myself", "me");
        t.verify(me);
        asha = user("u-asha", "+919800000002", "Asha Rao", "asha");
        vikram = user("u-vikram", "+919800000003", "Vikram S", "vikram_s");
        noName = user("u-noname", "+919800000004", "", "");
        abroad = user("u-abroad", "+15550000005", "Dr Abroad", "abroad");
        outsider = user("u-outsider", "+919811111111", "Outside Colleague", "outsider");
        t.platform().contacts->setPermission(ContactsPermission::granted,
                                             ContactsPermission::granted);
        // The numbers are written in several forms and must still meet the profiles above: "98000
        // 00002" becomes +919800000002, which is Asha. The saved names differ from the profile
        // names, so a test can tell which of the two a row shows.
        t.platform().contacts->setContacts({
            DeviceContact{QStringLiteral("zara (ward 3)"), {QStringLiteral("98000 00002")}},
            DeviceContact{QStringLiteral("Bhaskar"), {QStringLiteral("+91 98000 00003")}},
            DeviceContact{QStringLiteral("Me"), {QStringLiteral("9800000001")}},
            DeviceContact{QStringLiteral("US friend"), {QStringLiteral("+1 555 000 0005")}},
            DeviceContact{QStringLiteral("Not on Zelqo"), {QStringLiteral("9899999999")}},
            DeviceContact{QStringLiteral("No name here"), {}},
        });
        // Provided under the interface, the type the picker asks for. The fixture keeps its own
        // pointer to read the counts and set the failures.
        t.env().provide<ColleagueLookup>(std::static_pointer_cast<ColleagueLookup>(lookup));
    }

    // Writes the profile and, beside it, the usernames document that points back to the uid. An
    // empty username gets no such document, as an empty id names none. The uid is returned so that
    // SetUp can write a profile and keep its id in one step.
    QString user(const QString& uid, const char* phone, const char* name, const char* username) {
        const Fields data{{QStringLiteral("phoneE164"), QString::fromLatin1(phone)},
                          {QStringLiteral("displayName"), QString::fromUtf8(name)},
                          {QStringLiteral("username"), QString::fromLatin1(username)},
                          {QStringLiteral("verified"), true}};
        await(t.admin().doc(QStringLiteral("users/") + uid).set(data));
        if (*username) {
            const Fields owner{{QStringLiteral("uid"), uid}};
            await(t.admin()
                      .doc(QStringLiteral("usernames/") + QString::fromLatin1(username))
                      .set(owner));
        }
        return uid;
    }

    std::unique_ptr<ContactPickerModel> picker(bool multi, QSet<QString> alreadyIn = {},
                                               const QString& action = QStringLiteral("Add")) {
        ContactPickerModel::Options o;
        o.title = QStringLiteral("Add members");
        o.actionLabel = action;
        o.confirm = confirm.fn();
        o.multiSelect = multi;
        o.alreadyIn = std::move(alreadyIn);
        auto model = std::make_unique<ContactPickerModel>(std::move(o));
        // The model is its own context object, so the connection ends with it. A test with two
        // pickers finds the texts of both in the one list.
        QObject::connect(model.get(), &ContactPickerModel::message, model.get(),
                         [this](const QString& text) { messages << text; });
        return model;
    }
    // Throws std::bad_optional_access when the uid is not listed, so the test stops there instead
    // of going on with an empty user.
    FsUser candidate(ContactPickerModel& m, const QString& uid) { return m.candidate(uid).value(); }

    TestEnvironment t;
    std::shared_ptr<CountingLookup> lookup = std::make_shared<CountingLookup>();
    ConfirmProbe confirm;
    QStringList messages;
    QString me, asha, vikram, noName, abroad, outsider;
};

TEST_F(PickerTest, CandidatesAreMyPhoneBookColleaguesSortedByTheirSavedName) {
    auto m = picker(false);
    // True from construction on, before load has been called.
    EXPECT_TRUE(m->isLoading());
    await(m->load());
    EXPECT_FALSE(m->isLoading());
    // Not me, and not the colleague abroad: phone-book keys are read with my own calling code.
    EXPECT_EQ(uidsOf(m->candidates()), (QStringList{vikram, asha}));
    const QList<PickerRow> rows = m->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].title, QStringLiteral("Bhaskar"));
    EXPECT_EQ(rows[0].subtitle, QStringLiteral("+919800000003"));
    EXPECT_EQ(rows[0].monogram, QStringLiteral("B"));
    EXPECT_EQ(rows[1].title, QStringLiteral("zara (ward 3)"));
    // The monogram is put in upper case even where the saved name is not.
    EXPECT_EQ(rows[1].monogram, QStringLiteral("Z"));
    EXPECT_EQ(m->titleText(), QStringLiteral("Add members"));
    EXPECT_TRUE(m->emptyText().isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PickerTest, RowsFallBackFromTheSavedNameToTheNumberAndTheUsername) {
    auto m = picker(true);
    await(m->load());
    const struct {
        FsUser user;
        const char* title;
        // No value means no subtitle at all, which is not the same as an empty one.
        std::optional<const char*> subtitle;
        const char* monogram;
    } cases[] = {
        {FsUser{.uid = "a", .phoneE164 = "+919800000003", .displayName = "Vikram"}, "Bhaskar",
         "+919800000003", "B"},
        {FsUser{.uid = "b", .phoneE164 = "+447700900123", .displayName = "Dr Jones"},
         "+447700900123", "~Dr Jones", "4"},
        {FsUser{.uid = "c", .phoneE164 = "", .username = "night_shift"}, "@night_shift",
         std::nullopt, "@"},
        {FsUser{.uid = "d"}, "…", std::nullopt, "…"},
        {FsUser{.uid = "e", .phoneE164 = "+"}, "+", std::nullopt, "#"},
    };
    for (const auto& c : cases) {
        // The user need not be a candidate. The title is the first one present of saved name,
        // number, @username and "…". The number becomes the subtitle below a saved name, and the
        // profile name, marked with "~", below a number. The monogram skips the plus sign, so
        // +447700900123 gives 4, and a lone "+" gives "#".
        const PickerRow row = m->rowFor(c.user);
        EXPECT_EQ(row.title, QString::fromUtf8(c.title));
        EXPECT_EQ(row.subtitle, c.subtitle ? std::optional<QString>(QString::fromUtf8(*c.subtitle))
                                           : std::nullopt);
        EXPECT_EQ(row.monogram, QString::fromUtf8(c.monogram));
    }
}

TEST_F(PickerTest, SearchMatchesNamesUsernamesAndPartsOfTheNumber) {
    auto m = picker(false);
    await(m->load());
    const struct {
        const char* query;
        QStringList titles;
    } cases[] = {
        {"", {"Bhaskar", "zara (ward 3)"}},
        {"  ZARA ", {"zara (ward 3)"}},  // phone-book name, trimmed and lower-cased
        {"asha", {"zara (ward 3)"}},     // display name
        {"vikram_", {"Bhaskar"}},        // username
        {"9800000003", {"Bhaskar"}},     // digits without "+"
        {"+9198", {"Bhaskar", "zara (ward 3)"}},
    };
    for (const auto& c : cases) {
        // Each query replaces the one before it on the same model. The "+9198" row brings back a
        // candidate the query before it had hidden, so the search must start from the full list
        // each time.
        m->setQuery(QString::fromUtf8(c.query));
        EXPECT_EQ(titlesOf(m->rows()), c.titles) << c.query;
        EXPECT_TRUE(m->emptyText().isEmpty());
    }
    m->setQuery(QStringLiteral(" Nobody "));
    EXPECT_TRUE(m->rows().isEmpty());
    // The text quotes the query as it was matched, trimmed and in lower case, not as typed.
    EXPECT_EQ(m->emptyText(), QStringLiteral("No matches for \"nobody\"."));
}

TEST_F(PickerTest, AnEmptyPhoneBookShowsTheHintAndAFailedLoadItsText) {
    t.platform().contacts->setContacts({});
    auto empty = picker(false);
    await(empty->load());
    // A book without numbers sends no query at all, not one with an empty list.
    EXPECT_TRUE(lookup->chunkSizes.isEmpty());
    EXPECT_EQ(empty->emptyText(), ContactPickerModel::kNoContactsText);

    // The book needs a number again, or no query would go out and the failure could not show.
    t.platform().contacts->setContacts(
        {DeviceContact{QStringLiteral("Asha"), {QStringLiteral("9800000002")}}});
    lookup->phoneListFailure = std::make_exception_ptr(
        backend::BackendError(QStringLiteral("unavailable"), QStringLiteral("offline")));
    auto failing = picker(false);
    await(failing->load());
    EXPECT_FALSE(failing->isLoading());
    // The failure, not an empty phone book, is what the list says.
    EXPECT_EQ(failing->emptyText(),
              QStringLiteral("Couldn't load contacts: [unavailable] offline"));
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Couldn't load contacts: [unavailable] offline")});
}

// A contact saved while the picker is open joins it; the selection stays.
TEST_F(PickerTest, AContactAddedWhileThePickerIsOpenJoinsIt) {
    t.platform().contacts->setContacts(
        {DeviceContact{QStringLiteral("Asha"), {QStringLiteral("9800000002")}}});
    auto m = picker(true);
    await(m->load());
    ASSERT_EQ(uidsOf(m->candidates()), QStringList{asha});
    await(m->toggle(candidate(*m, asha)));
    // The outsider is not in the phone book, so a refresh that rebuilt the list from the book
    // alone would lose this entry.
    await(m->addByUsername(QStringLiteral("@outsider")));
    ASSERT_EQ(m->selectedCount(), 2);

    t.platform().contacts->setContacts(
        {DeviceContact{QStringLiteral("Asha"), {QStringLiteral("9800000002")}},
         DeviceContact{QStringLiteral("Bhaskar"), {QStringLiteral("9800000003")}}});
    QSignalSpy changed(m.get(), &ContactPickerModel::changed);
    EXPECT_TRUE(await(ContactBook::instance().resyncFromOs()));
    // The resync may end before the picker has caught up, as the new number still has to be looked
    // up. Hence a wait and not a check at once.
    ASSERT_TRUE(testing_support::waitUntil([&] { return m->candidate(vikram).has_value(); }));
    EXPECT_TRUE(m->candidate(outsider).has_value());
    EXPECT_EQ(m->selectedCount(), 2);
    EXPECT_EQ(m->rows().size(), 3);
    EXPECT_TRUE(titlesOf(m->rows()).contains(QStringLiteral("Bhaskar")));
}

TEST_F(PickerTest, NumbersAreQueriedThirtyAtATimeFourQueriesAtOnceAtMostFifteenHundred) {
    // 121 numbers make four chunks of 30 and one of 1; four queries wait together and the fifth
    // follows, so the waves are 4 and 1. Of 1501 numbers the last is left out: 1500 make 50
    // chunks, sent in twelve waves of 4 and one of 2.
    const struct {
        int numbers;
        QList<int> chunks;
        QList<int> waves;  // queries waiting at once
    } cases[] = {
        {31, {30, 1}, {2}},
        {121, {30, 30, 30, 30, 1}, {4, 1}},
        {1501, QList<int>(50, 30), {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.numbers);
        QList<DeviceContact> book;
        for (int i = 0; i < c.numbers; ++i) {
            // Ten digits: 97 and the index padded to eight places, so index 7 gives 9700000007. No
            // two are alike, which keeps the chunk sizes exact.
            book.append(DeviceContact{QStringLiteral("c%1").arg(i),
                                      {QStringLiteral("97%1").arg(i, 8, 10, QChar(u'0'))}});
        }
        t.platform().contacts->setContacts(book);
        await(ContactBook::instance().syncIfAllowed());
        // The look-up is shared by all rounds, so it is cleared after the sync and counts this
        // picker's queries alone.
        lookup->chunkSizes.clear();
        lookup->hold = true;
        auto m = picker(false);
        // Not awaited yet. With hold set, load cannot end until the loop below releases its
        // queries, so an await here would never see it finish.
        auto loading = m->load();
        QList<int> waves;
        // Each pass takes one wave. The next wave must be in held by the time releaseAll returns,
        // as the loop stops at the first empty list.
        while (!lookup->held.isEmpty()) {
            waves.append(int(lookup->held.size()));
            lookup->releaseAll();
        }
        lookup->hold = false;
        await(std::move(loading));
        EXPECT_EQ(lookup->chunkSizes, c.chunks);
        EXPECT_EQ(waves, c.waves);
        EXPECT_FALSE(m->isLoading());
    }
}

TEST_F(PickerTest, MultiSelectTogglesAndConfirmsInTheListsOrder) {
    auto m = picker(true, {vikram});
    await(m->load());
    QSignalSpy changes(m.get(), &ContactPickerModel::changed);
    // Someone already in stays on the list, marked as such, but cannot be selected, and no changed
    // signal goes out.
    await(m->toggle(candidate(*m, vikram)));  // already in: nothing
    EXPECT_EQ(m->selectedCount(), 0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(m->rows()[0].alreadyIn);
    EXPECT_FALSE(m->showsConfirmButton());

    await(m->toggle(candidate(*m, asha)));
    EXPECT_EQ(m->titleText(), QStringLiteral("1 selected"));
    EXPECT_TRUE(m->showsConfirmButton());
    EXPECT_EQ(m->confirmLabel(), QStringLiteral("Add 1"));
    await(m->toggle(candidate(*m, asha)));  // a tap on a selected row deselects it
    EXPECT_EQ(m->selectedCount(), 0);
    EXPECT_EQ(m->titleText(), QStringLiteral("Add members"));

    // Someone outside the phone book, by phone: listed in sort order and selected.
    await(m->addByPhone(QStringLiteral("+91 98111 11111")));
    // The outsider has no saved name and is listed by number, and "+" sorts before the letters.
    EXPECT_EQ(uidsOf(m->candidates()), (QStringList{outsider, vikram, asha}));
    // A candidate found by username is selected, not listed twice; again keeps it selected.
    await(m->addByUsername(QStringLiteral("@Asha")));
    await(m->addByUsername(QStringLiteral("asha")));
    EXPECT_EQ(uidsOf(m->candidates()), (QStringList{outsider, vikram, asha}));
    EXPECT_EQ(m->selection(), (QSet<QString>{outsider, asha}));
    EXPECT_EQ(m->confirmLabel(), QStringLiteral("Add 2"));

    // Holding the confirm step keeps the model busy long enough for a second press.
    confirm.hold = true;
    auto running = m->confirmSelection();
    EXPECT_TRUE(m->isBusy());
    EXPECT_EQ(m->confirmLabel(), QStringLiteral("Add…"));
    auto second = m->confirmSelection();  // the busy button does nothing
    // Must come before the awaits, since the first run cannot end until it is released.
    confirm.release.resolve();
    await(std::move(running));
    await(std::move(second));
    ASSERT_EQ(confirm.calls.size(), 1);
    // Vikram stands between these two in the list but was already in, so he is not handed over.
    EXPECT_EQ(uidsOf(confirm.calls[0]), (QStringList{outsider, asha}));
    // Success leaves the model busy, so no further press can confirm the same people again. A
    // failure clears it, as the confirm failure cases below check.
    EXPECT_TRUE(m->isBusy());  // the caller closes the picker
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PickerTest, SingleSelectConfirmsTheTappedOrFoundColleagueAtOnce) {
    auto m = picker(false, {}, QStringLiteral("Chat"));
    await(m->load());
    // Without multi-select a tap goes straight to the confirm step and leaves nothing selected.
    await(m->toggle(candidate(*m, asha)));
    ASSERT_EQ(confirm.calls.size(), 1);
    EXPECT_EQ(uidsOf(confirm.calls[0]), QStringList{asha});
    EXPECT_EQ(m->selectedCount(), 0);

    auto other = picker(false, {}, QStringLiteral("Chat"));
    await(other->load());
    await(other->addByUsername(QStringLiteral(" @outsider ")));
    // The count goes on from the first picker, as both use the fixture's one probe.
    ASSERT_EQ(confirm.calls.size(), 2);
    EXPECT_EQ(uidsOf(confirm.calls[1]), QStringList{outsider});
}

TEST_F(PickerTest, BlankInputDoesNothing) {
    auto m = picker(true);
    await(m->load());
    await(m->addByPhone(QStringLiteral("   ")));
    // A lone "@" is blank as well, once the sign is taken off.
    await(m->addByUsername(QStringLiteral("@")));
    await(m->addByUsername(QStringLiteral("  ")));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(lookup->phoneLookups.isEmpty());
    EXPECT_EQ(m->selectedCount(), 0);
}

// One way of adding someone, as typed, and what the picker answers.
struct AddCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    bool byPhone;
    const char* typed;
    bool lookupFails;
    const char* message;        // empty: none
    const char* selectedUid;    // empty: nobody; "self": the member
    const char* lookedUpPhone;  // empty: no phone look-up
};

// Each row runs as a test of its own on a new fixture, so no failure, message or noted look-up
// carries over to the next.
class PickerAdding : public PickerTest, public testing::WithParamInterface<AddCase> {};

TEST_P(PickerAdding, TellsWhatWentWrongOrSelectsWhoWasFound) {
    const AddCase& c = GetParam();
    auto m = picker(true);
    await(m->load());
    if (c.lookupFails) {
        lookup->lookupFailure = std::make_exception_ptr(
            backend::BackendError(QStringLiteral("unavailable"), QStringLiteral("offline")));
    }
    const QString typed = QString::fromUtf8(c.typed);
    await(c.byPhone ? m->addByPhone(typed) : m->addByUsername(typed));
    // An empty text expects an empty list, not a list with one empty message. The texts hold a
    // curly apostrophe and are therefore read as UTF-8.
    EXPECT_EQ(messages, *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
    // The member's uid is known only after signing in, so the table writes "self" for it.
    const QString selected =
        qstrcmp(c.selectedUid, "self") == 0 ? me : QString::fromUtf8(c.selectedUid);
    EXPECT_EQ(m->selection(), selected.isEmpty() ? QSet<QString>{} : QSet<QString>{selected});
    // The number is looked up in full form: 9811111111 goes out as +919811111111. One that is too
    // short must be refused before any look-up.
    EXPECT_EQ(lookup->phoneLookups,
              *c.lookedUpPhone ? QStringList{QString::fromUtf8(c.lookedUpPhone)} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PickerAdding,
    testing::Values(
        // "+91123" holds five digits; "+911234" six, which are looked up.
        AddCase{"FiveDigits", true, "123", false, "That doesn’t look like a valid number", "", ""},
        AddCase{"SixDigits", true, "1234", false, "+911234 isn’t on Zelqo yet", "", "+911234"},
        AddCase{"PhoneFound", true, "+91 98111 11111", false, "", "u-outsider", "+919811111111"},
        AddCase{"PhoneLookupFails", true, "9811111111", true,
                "Lookup failed: [unavailable] offline", "", "+919811111111"},
        AddCase{"UnknownUsername", false, "@ghost", false, "No Zelqo user @ghost", "", ""},
        AddCase{"UsernameFound", false, " @Outsider ", false, "", "u-outsider", ""},
        AddCase{"UsernameLookupFails", false, "outsider", true,
                "Lookup failed: [unavailable] offline", "", ""},
        // Neither way leaves out the member's own account.
        AddCase{"Myself", false, "me", false, "", "self", ""}),
    [](const testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

TEST_F(PickerTest, SomeoneAddedByUsernameIsTheProfileTheUsersRepositoryHolds) {
    // The program read the profile moments ago; a change since is not read again for it.
    ASSERT_TRUE(await(UsersRepo::instance().fetchById(outsider)));
    const Fields renamed{{QStringLiteral("displayName"), QStringLiteral("Renamed")}};
    // Written through the admin store, past the repository, whose own copy keeps the old name.
    await(t.admin().doc(QStringLiteral("users/") + outsider).update(renamed));
    auto m = picker(true);
    await(m->load());
    await(m->addByUsername(QStringLiteral("outsider")));
    ASSERT_EQ(m->selection(), QSet<QString>{outsider});
    // A fresh read of the document would give "Renamed" here.
    EXPECT_EQ(candidate(*m, outsider).displayName, QStringLiteral("Outside Colleague"));
}

// The caller's own work: writes another member's profile, which the rules refuse.
QCoro::Task<> writeSomeoneElsesProfile(QString uid) {
    const Fields change{{QStringLiteral("displayName"), QStringLiteral("x")}};
    // Goes through the member's own access and not the admin store, or the rules would not refuse
    // it.
    co_await FirestorePaths::current().user(uid).update(change);
}

QCoro::Task<> failWith(QString text) {
    throw base::Error(text);
    // Never reached, yet needed: it makes the function a coroutine, so the error is thrown when
    // the task is awaited and not when failWith is called.
    co_return;
}

struct ConfirmFailure {
    const char* name;
    const char* action;
    const char* error;  // empty: the rules' own refusal
    const char* text;
    // Chooses the words for a refusal by the rules: AddMembers gives the line about group admins,
    // Ring the one about calling this person.
    FailedAction failed = FailedAction::AddMembers;
};

class PickerConfirmFailure : public PickerTest,
                             public testing::WithParamInterface<ConfirmFailure> {};

TEST_P(PickerConfirmFailure, ShowsItsTextAndKeepsTheSelection) {
    const ConfirmFailure& c = GetParam();
    const QString error = QString::fromUtf8(c.error);
    // Filled in by hand, as the fixture's picker() sets no failedAction and takes the probe as its
    // confirm step.
    ContactPickerModel::Options o;
    o.title = QStringLiteral("Pick");
    o.actionLabel = QString::fromLatin1(c.action);
    o.multiSelect = true;
    o.failedAction = c.failed;
    // The text is copied into the callback, and failWith takes it by value, so the running
    // coroutine owns what it throws.
    o.confirm = [this, error](QList<FsUser>) {
        return error.isEmpty() ? writeSomeoneElsesProfile(asha) : failWith(error);
    };
    ContactPickerModel m(o);
    QObject::connect(&m, &ContactPickerModel::message, &m,
                     [this](const QString& text) { messages << text; });
    await(m.load());
    await(m.toggle(candidate(m, asha)));
    await(m.confirmSelection());
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.text)});
    // After a failure the model is free again with the same people selected, so the button can
    // simply be pressed once more.
    EXPECT_FALSE(m.isBusy());
    EXPECT_EQ(m.selection(), QSet<QString>{asha});
    // Back from the busy form "Add…" to the label with the count.
    EXPECT_EQ(m.confirmLabel(), QString::fromLatin1(c.action) + QStringLiteral(" 1"));
}

// A refusal by the rules and a plain error whose text holds PERMISSION_DENIED end in the same
// words. Any other failure puts its text after "Couldn't" and the action in lower case, so Invite
// gives "Couldn't invite: Meeting is over".
INSTANTIATE_TEST_SUITE_P(
    Cases, PickerConfirmFailure,
    testing::Values(
        ConfirmFailure{"RefusedByTheRules", "Add", "", "Only group admins can add members."},
        ConfirmFailure{"UnderscoreSpelling", "Invite", "PERMISSION_DENIED: not an admin",
                       "Only group admins can add members."},
        ConfirmFailure{"AnyOtherFailure", "Invite", "Meeting is over",
                       "Couldn't invite: Meeting is over"},
        // A ring that a block refuses is no admin's business.
        ConfirmFailure{"ARingTheRulesRefuse", "Call", "",
                       "Couldn't call: You can't call this person.", FailedAction::Ring}),
    [](const testing::TestParamInfo<ConfirmFailure>& info) {
        return std::string(info.param.name);
    });

}  // namespace
