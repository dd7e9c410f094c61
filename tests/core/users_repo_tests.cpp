/*
 * Checks UsersRepo against the local backend: cached look-ups, username reservations, the sign-in
 * and start-up steps, sign-out, and the default sources the statuses repository builds on it. Each
 * test calls the repository inside a TestEnvironment's scope, then compares what the call returned
 * with the stored documents, the captured log or the accesses the rules recorded. Alice and bob
 * share one backend, so a name or number taken by one is seen by the other. Some effects land
 * after a call returns, so tests pump before they look for them.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>
#include <memory>

#include "backend/auth.h"
#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/local/engine.h"
#include "backend/local/local_backend.h"
#include "backend/local/ruleset.h"
#include "base/log.h"
#include "core/contacts/contact_book.h"
#include "core/firestore/status_sources_default.h"
#include "core/firestore/statuses_repo.h"
#include "core/firestore/users_repo.h"
#include "core/preferences/app_prefs.h"
#include "testing/qt_print.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using namespace std::chrono_literals;
using backend::Fields;
using backend::local::Access;
using testing_support::await;
using testing_support::pump;
using testing_support::TestEnvironment;

namespace {

// The community's rules, counting each access and refusing the ones a test picks.
class CountingRules final : public backend::local::Rules {
public:
    CountingRules() : inner_(backend::local::communityRules()) {}

    [[nodiscard]] bool allows(const backend::local::RuleRequest& r) const override {
        // Recorded before the refusal check, so a refused access counts in reads() and accesses()
        // as well.
        state_->seen.append({r.access, r.path});
        if (state_->refuse && state_->refuse(r)) return false;
        return inner_->allows(r);
    }

    // Replaces any earlier pick. Until it is called, the community rules alone decide, and they
    // still decide whatever the pick lets through.
    void refuseWhen(std::function<bool(const backend::local::RuleRequest&)> pick) {
        state_->refuse = std::move(pick);
    }
    // Counts single-document gets of exactly this path. Queries arrive as Access::List and writes
    // as other kinds, so neither adds to the number.
    [[nodiscard]] int reads(const QString& path) const {
        int n = 0;
        for (const auto& [access, p] : state_->seen)
            n += access == Access::Get && p == path ? 1 : 0;
        return n;
    }
    // Counts every kind of access. Tests take it before and after a call, and an unchanged value
    // proves that bad input was turned away without touching the backend.
    [[nodiscard]] int accesses() const { return int(state_->seen.size()); }

private:
    // Held through a pointer because allows() is const yet has to record: a const method may
    // change what the pointer leads to, though not the pointer itself.
    struct State {
        QList<std::pair<Access, QString>> seen;
        std::function<bool(const backend::local::RuleRequest&)> refuse;
    };
    std::shared_ptr<const backend::local::Rules> inner_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Fixture with two users on one backend. Its helpers let a test act as either user and inspect or
// plant documents directly, whoever they belong to.
class UsersRepoTest : public ::testing::Test {
protected:
    // The fixture keeps its own typed pointer to the rules handed to the engine, so a test can
    // read the counts or add a refusal while the engine is using them.
    void SetUp() override { alice.backend().engine().setRules(rules); }

    // The scope has to be open before UsersRepo::instance() runs, because it selects whose
    // repository that is. It stays open until await returns, so the whole operation runs as that
    // user.
    template <typename F>
    auto as(TestEnvironment& who, F call) {
        auto scope = who.scope();
        return await(call(UsersRepo::instance()));
    }
    // Reads through the admin handle, so a test sees the document as stored and not the part of it
    // that some user would be shown. Alice's scope serves for any path, since the backend is
    // shared.
    backend::DocumentSnapshot stored(const QString& path) {
        auto scope = alice.scope();
        return await(alice.admin().doc(path).get());
    }
    // Sets without merge options, so the given fields replace the whole document, including any
    // the repository wrote earlier.
    void put(const QString& path, const Fields& data) {
        auto scope = alice.scope();
        await(alice.admin().doc(path).set(data));
    }
    // An account signed in and through the sign-in step, with its profile saved.
    QString member(TestEnvironment& who, const QString& phone, const QString& username) {
        // The order matters: the sign-in step creates the document and reserves a temporary name,
        // and the profile save then swaps that name for the real one. The username "bilal" gives
        // the display name "Dr bilal", which a later test relies on.
        const QString uid = who.signInUnverified(phone);
        as(who, [](UsersRepo& r) { return r.upsertOnSignIn(); });
        as(who, [&](UsersRepo& r) {
            return r.updateProfile(QStringLiteral("Dr ") + username, username);
        });
        // A colleague: the backend verified them.
        who.verify(uid);
        return uid;
    }

    TestEnvironment alice;
    // Built from alice, so it must be declared after her: members are constructed in the order
    // they are declared and destroyed in reverse.
    TestEnvironment bob{alice};
    std::shared_ptr<CountingRules> rules = std::make_shared<CountingRules>();
};

// --- look-ups and the cache

TEST_F(UsersRepoTest, FetchByIdReadsOncePer30SecondsAndRemembersMissingUsers) {
    alice.signIn();
    put(QStringLiteral("users/u-rao"),
        Fields{{QStringLiteral("displayName"), QStringLiteral("Dr Rao")}});
    auto fetch = [&](const QString& uid) {
        return as(alice, [&](UsersRepo& r) { return r.fetchById(uid); });
    };

    ASSERT_TRUE(fetch(QStringLiteral("u-rao")));
    // One millisecond short of the window, so this fetch must still be answered from the cache and
    // the read count stays at 1.
    alice.advance(29999ms);
    EXPECT_EQ(fetch(QStringLiteral("u-rao"))->displayName, QStringLiteral("Dr Rao"));
    EXPECT_EQ(rules->reads(QStringLiteral("users/u-rao")), 1);

    // A change within the window is not seen; after 30 s it is.
    put(QStringLiteral("users/u-rao"),
        Fields{{QStringLiteral("displayName"), QStringLiteral("Dr A. Rao")}});
    EXPECT_EQ(fetch(QStringLiteral("u-rao"))->displayName, QStringLiteral("Dr Rao"));
    // Brings the entry's age to exactly 30000 ms, which already counts as expired: the limit
    // itself is outside the window.
    alice.advance(1ms);
    EXPECT_EQ(fetch(QStringLiteral("u-rao"))->displayName, QStringLiteral("Dr A. Rao"));
    EXPECT_EQ(rules->reads(QStringLiteral("users/u-rao")), 2);

    // A miss is cached like a hit. The document written next is still reported as absent ten
    // seconds later, and the count shows a single read.
    EXPECT_FALSE(fetch(QStringLiteral("u-gone")));
    put(QStringLiteral("users/u-gone"),
        Fields{{QStringLiteral("displayName"), QStringLiteral("Late")}});
    alice.advance(10s);
    EXPECT_FALSE(fetch(QStringLiteral("u-gone")));  // remembered as none
    EXPECT_EQ(rules->reads(QStringLiteral("users/u-gone")), 1);

    // Ids that cannot name a document read nothing.
    const int before = rules->accesses();
    // A slash would turn the id into a longer path, ".." is not allowed as a document id, and an
    // empty id names nothing. Each gives an empty result and not an error.
    EXPECT_FALSE(fetch(QStringLiteral("a/b")));
    EXPECT_FALSE(fetch(QStringLiteral("..")));
    EXPECT_FALSE(fetch(QString()));
    EXPECT_EQ(rules->accesses(), before);
}

TEST_F(UsersRepoTest, The501stCachedIdEvictsTheFirstInserted) {
    alice.signIn();
    auto fetch = [&](const QString& uid) {
        return as(alice, [&](UsersRepo& r) { return r.fetchById(uid); });
    };
    // The bound is inclusive, so this inserts one id more than the cache holds, and ghost-0, the
    // oldest, drops out. None of these users exist, which shows that remembered misses take up
    // room too.
    for (int i = 0; i <= UsersRepo::kCacheCapacity; ++i) fetch(QStringLiteral("ghost-%1").arg(i));
    // Still cached, so no second read. This hit does not renew the entry's place: ghost-1 is the
    // next to go although it was just used, which is what sets insertion order apart from
    // least-recently-used order.
    fetch(QStringLiteral("ghost-1"));
    EXPECT_EQ(rules->reads(QStringLiteral("users/ghost-1")), 1);
    fetch(QStringLiteral("ghost-0"));
    EXPECT_EQ(rules->reads(QStringLiteral("users/ghost-0")), 2);
    // ghost-0 came back as the newest entry and pushed ghost-1 out.
    fetch(QStringLiteral("ghost-1"));
    EXPECT_EQ(rules->reads(QStringLiteral("users/ghost-1")), 2);
}

TEST_F(UsersRepoTest, UsernamesAndNumbersFindTheSameUserInEveryForm) {
    const QString a = member(alice, QStringLiteral("+15550000001"), QStringLiteral("asha"));
    auto byName = [&](const QString& n) {
        return as(alice, [&](UsersRepo& r) { return r.fetchByUsername(n); });
    };
    // The name is trimmed, loses a leading "@" and is lower-cased before the look-up, so "  Asha "
    // and "@ASHA" both become "asha".
    for (const char* form : {"asha", "@asha", "  Asha ", "@ASHA"}) {
        const std::optional<FsUser> u = byName(QString::fromUtf8(form));
        ASSERT_TRUE(u) << form;
        EXPECT_EQ(u->uid, a) << form;
    }
    // "@" is empty once its sign is removed and "@.." leaves "..", which cannot name a document.
    // Such names count as not found, just like "nobody", and do not throw.
    for (const char* form : {"", "   ", "@", "nobody", "a/b", "@.."})
        EXPECT_FALSE(byName(QString::fromUtf8(form))) << form;

    auto byPhone = [&](const QString& p) {
        return as(alice, [&](UsersRepo& r) { return r.fetchByPhoneE164(p); });
    };
    // Spaces around the number are dropped before matching. The rest must match in full: a number
    // differing in its last digit finds nobody.
    ASSERT_TRUE(byPhone(QStringLiteral(" +15550000001 ")));
    EXPECT_EQ(byPhone(QStringLiteral("+15550000001"))->uid, a);
    EXPECT_FALSE(byPhone(QStringLiteral("+15550000002")));
    // An account stored without a number is nobody's match for an empty one.
    put(QStringLiteral("users/no-phone"), Fields{{QStringLiteral("phoneE164"), QString()}});
    EXPECT_FALSE(byPhone(QStringLiteral("  ")));
}

TEST_F(UsersRepoTest, UsernameAvailability) {
    member(alice, QStringLiteral("+15550000001"), QStringLiteral("asha"));
    member(bob, QStringLiteral("+15550000002"), QStringLiteral("bilal"));
    auto available = [&](const QString& n) {
        return as(alice, [&](UsersRepo& r) { return r.isUsernameAvailable(n); });
    };
    const int before = rules->accesses();
    // Length is judged after trimming: " ab " has two characters left and is refused, while "abc"
    // with three passes. "a/bc" is long enough but contains a slash.
    EXPECT_FALSE(available(QStringLiteral(" ab ")));
    EXPECT_FALSE(available(QStringLiteral("a/bc")));
    EXPECT_EQ(rules->accesses(), before);  // refused without a read
    EXPECT_TRUE(available(QStringLiteral("abc")));
    // The reservation exists but holds the caller's own uid, so the name is still free to them.
    // Bob's name, lower-cased to "bilal", belongs to another uid and is not.
    EXPECT_TRUE(available(QStringLiteral(" Asha")));  // my own
    EXPECT_FALSE(available(QStringLiteral("BILAL")));
}

TEST_F(UsersRepoTest, WatchMeFollowsMyDocument) {
    // The listeners capture this list by reference, so it has to outlive the subscription.
    // Declared first, it is destroyed last.
    QList<std::optional<FsUser>> seen;
    base::Subscription sub;
    {
        // The scope is needed to pick alice's repository and start listening. The subscription is
        // kept outside the block, so it goes on receiving events after the scope closes.
        auto scope = alice.scope();
        sub = UsersRepo::instance().watchMe().listen(
            [&](const std::optional<FsUser>& u) { seen.append(u); });
    }
    pump();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_FALSE(seen.last());  // signed out: one none

    const QString a = alice.signInUnverified();
    {
        auto scope = alice.scope();
        sub = UsersRepo::instance().watchMe().listen(
            [&](const std::optional<FsUser>& u) { seen.append(u); });
    }
    pump();
    EXPECT_FALSE(seen.last());  // no document yet
    // Creates the document while the listener is already attached, so the next event must come
    // from the change itself and not from a new listen.
    as(alice, [](UsersRepo& r) { return r.upsertOnSignIn(); });
    pump();
    ASSERT_TRUE(seen.last());
    EXPECT_EQ(seen.last()->uid, a);
}

// --- the profile transaction

TEST_F(UsersRepoTest, ProfileSaveMovesTheReservationFromTheOldNameToTheNew) {
    const QString a = alice.signInUnverified();
    // The sign-in step reserves a temporary name. The profile save must release it, or every
    // account would keep a second name that nobody else could take.
    const FsUser fresh = as(alice, [](UsersRepo& r) { return r.upsertOnSignIn(); });
    ASSERT_TRUE(stored(QStringLiteral("usernames/") + fresh.username).exists());

    ProfileUpdate extras;
    extras.about = QStringLiteral("Retina");
    extras.email = QStringLiteral("  asha@clinic.org ");
    // Padding and capitals are deliberate: the display name and e-mail are stored trimmed, and the
    // username is trimmed and lower-cased, so the reservation lands on usernames/asha.
    as(alice, [&](UsersRepo& r) {
        return r.updateProfile(QStringLiteral("  Dr Asha  "), QStringLiteral(" Asha "), extras);
    });
    EXPECT_FALSE(stored(QStringLiteral("usernames/") + fresh.username).exists());
    EXPECT_EQ(stored(QStringLiteral("usernames/asha")).get(QStringLiteral("uid")).toString(), a);
    const backend::DocumentSnapshot mine = stored(QStringLiteral("users/") + a);
    EXPECT_EQ(mine.get(QStringLiteral("displayName")).toString(), QStringLiteral("Dr Asha"));
    EXPECT_EQ(mine.get(QStringLiteral("username")).toString(), QStringLiteral("asha"));
    EXPECT_EQ(mine.get(QStringLiteral("about")).toString(), QStringLiteral("Retina"));
    EXPECT_EQ(mine.get(QStringLiteral("email")).toString(), QStringLiteral("asha@clinic.org"));
    // An extra that was not set is left out of the document, not stored as an empty value.
    EXPECT_FALSE(mine.contains(QStringLiteral("institution")));
    EXPECT_TRUE(mine.get(QStringLiteral("profileCompletedAt")).asTimestamp());

    // The same name again keeps its reservation; the saved profile is read back at once.
    as(alice, [](UsersRepo& r) { return r.fetchById(r.currentUid().value()); });
    // The fetch just before filled the cache and the clock does not move, so the next fetch can
    // show "Dr Asha R" only if the save drops or renews the cached profile.
    as(alice, [](UsersRepo& r) {
        return r.updateProfile(QStringLiteral("Dr Asha R"), QStringLiteral("asha"));
    });
    EXPECT_EQ(stored(QStringLiteral("usernames/asha")).get(QStringLiteral("uid")).toString(), a);
    const std::optional<FsUser> after =
        as(alice, [](UsersRepo& r) { return r.fetchById(r.currentUid().value()); });
    ASSERT_TRUE(after);
    EXPECT_EQ(after->displayName, QStringLiteral("Dr Asha R"));
    EXPECT_FALSE(after->needsProfileSetup());
}

TEST_F(UsersRepoTest, ATakenNameIsRefusedWithNothingWritten) {
    member(alice, QStringLiteral("+15550000001"), QStringLiteral("asha"));
    const QString b = member(bob, QStringLiteral("+15550000002"), QStringLiteral("bilal"));
    // An unchanged version proves that the document was not written at all. Comparing fields alone
    // would miss a write that stored the same values.
    const qint64 bobVersion = stored(QStringLiteral("users/") + b).version();

    auto scope = bob.scope();
    try {
        // The name is lower-cased before the check, so "ASHA" collides with alice's "asha", and
        // the exception carries the normalised form.
        await(UsersRepo::instance().updateProfile(QStringLiteral("Dr B"), QStringLiteral("ASHA")));
        FAIL() << "a taken name was accepted";
    } catch (const UsernameTakenException& e) {
        EXPECT_EQ(e.username(), QStringLiteral("asha"));
        EXPECT_EQ(e.message(), QStringLiteral("Username \"asha\" is already taken"));
    }
    EXPECT_EQ(stored(QStringLiteral("users/") + b).version(), bobVersion);
    EXPECT_EQ(stored(QStringLiteral("users/") + b).get(QStringLiteral("displayName")).toString(),
              QStringLiteral("Dr bilal"));
    // Bob's old reservation must survive the refusal. Had it been released before the new name was
    // checked, he would have lost both.
    EXPECT_TRUE(stored(QStringLiteral("usernames/bilal")).exists());
    EXPECT_NE(stored(QStringLiteral("usernames/asha")).get(QStringLiteral("uid")).toString(), b);
}

TEST_F(UsersRepoTest, ProfileSaveRefusesBadInputBeforeAnyAccess) {
    // The scope closes when this returns, before the result is awaited. Both the call and the
    // await sit inside EXPECT_THROW, so an error counts whether it is thrown at once or delivered
    // through the result.
    auto save = [&](const QString& name) {
        auto scope = alice.scope();
        return UsersRepo::instance().updateProfile(QStringLiteral("Dr A"), name);
    };
    // Being signed out is reported as a StateError even though the name is valid. Bad names from a
    // signed-in user give an ArgumentError instead.
    EXPECT_THROW(await(save(QStringLiteral("asha"))), base::StateError);  // signed out
    alice.signInUnverified();
    as(alice, [](UsersRepo& r) { return r.upsertOnSignIn(); });
    const int before = rules->accesses();
    for (const char* bad : {"", "   ", "a/b", ".."}) {
        EXPECT_THROW(await(save(QString::fromUtf8(bad))), base::ArgumentError) << bad;
    }
    EXPECT_EQ(rules->accesses(), before);
}

// The start-up step can create an account as well, and the name it picks must be reserved in the
// same way. Otherwise the later profile save would have no reservation of the user's own to
// release.
TEST_F(UsersRepoTest, AnAccountMadeAtStartUpSavesItsProfileAndReleasesItsTemporaryName) {
    const QString a = alice.signInUnverified();
    const FsUser made = as(alice, [](UsersRepo& r) { return r.touchPresenceOnSignedInBoot(); });
    ASSERT_EQ(
        stored(QStringLiteral("usernames/") + made.username).get(QStringLiteral("uid")).toString(),
        a);
    as(alice, [](UsersRepo& r) {
        return r.updateProfile(QStringLiteral("Dr A"), QStringLiteral("asha"));
    });
    EXPECT_EQ(stored(QStringLiteral("usernames/asha")).get(QStringLiteral("uid")).toString(), a);
    EXPECT_FALSE(stored(QStringLiteral("usernames/") + made.username).exists());
}

// --- the sign-in step

TEST_F(UsersRepoTest, FirstSignInCreatesTheAccountItsTemporaryNameAndASession) {
    // Capturing has to begin before the sign-in step runs, because the log line checked at the end
    // is written during it.
    base::LogCapture log;
    {
        auto scope = alice.scope();
        EXPECT_FALSE(UsersRepo::wasSignedInBefore());
    }
    const QString a = alice.signInUnverified(QStringLiteral("+919876543210"));
    const FsUser me = as(alice, [](UsersRepo& r) { return r.upsertOnSignIn(); });

    // The temporary name takes the last six digits of the number and four random-looking base-36
    // characters: +919876543210 gives "user_543210_" and a suffix. The suffix keeps apart numbers
    // that end in the same digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^user_543210_[0-9a-z]{4}$"))
                    .match(me.username)
                    .hasMatch())
        << me.username.toStdString();
    EXPECT_EQ(me.uid, a);
    EXPECT_EQ(me.phoneE164, QStringLiteral("+919876543210"));
    EXPECT_TRUE(me.needsProfileSetup());
    EXPECT_EQ(
        stored(QStringLiteral("usernames/") + me.username).get(QStringLiteral("uid")).toString(),
        a);
    const backend::DocumentSnapshot doc = stored(QStringLiteral("users/") + a);
    EXPECT_EQ(doc.get(QStringLiteral("verified")), backend::Value(false));
    EXPECT_TRUE(doc.get(QStringLiteral("createdAt")).asTimestamp());
    const std::optional<QString> session = doc.get(QStringLiteral("currentSessionId")).asString();
    ASSERT_TRUE(session);
    // The session id and the signed-in mark go to the preference store and may still be pending
    // when the step returns, so the event loop runs before they are read.
    pump();
    auto scope = alice.scope();
    EXPECT_EQ(UsersRepo::instance().localSessionId(), session);
    EXPECT_TRUE(UsersRepo::wasSignedInBefore());
    EXPECT_TRUE(log.contains(QStringLiteral("[users-repo] first-time sessionId=") + *session +
                             QStringLiteral(" for uid=") + a));
    // The mark outlasts the sign-in step until it is cleared explicitly. Clearing it does not need
    // the user to sign out first.
    await(UsersRepo::clearWasSignedIn());
    EXPECT_FALSE(UsersRepo::wasSignedInBefore());
}

TEST_F(UsersRepoTest, SignInToAnExistingAccountAdoptsItsSession) {
    const QString a = alice.signInUnverified();
    put(QStringLiteral("users/") + a,
        Fields{{QStringLiteral("displayName"), QStringLiteral("Dr Asha")},
               {QStringLiteral("phoneE164"), QStringLiteral("+15550000001")},
               {QStringLiteral("isOnline"), false},
               {QStringLiteral("currentSessionId"), QStringLiteral("session-1")}});
    // The returned user is the document as it was read, so isOnline is still false here. The
    // presence write follows, and the stored document shows it after the pump.
    const FsUser me = as(alice, [](UsersRepo& r) { return r.upsertOnSignIn(); });
    EXPECT_EQ(me.displayName, QStringLiteral("Dr Asha"));
    EXPECT_FALSE(me.isOnline);  // as read
    pump();
    EXPECT_TRUE(stored(QStringLiteral("users/") + a).get(QStringLiteral("isOnline")).toBool());
    auto scope = alice.scope();
    // The stored session id is taken over, not replaced by a new one, so this device's local copy
    // agrees with the document.
    EXPECT_EQ(UsersRepo::instance().localSessionId(), QStringLiteral("session-1"));
    EXPECT_TRUE(UsersRepo::wasSignedInBefore());
}

TEST_F(UsersRepoTest, AVerifiedNumberMovesItsOlderAccountToTheNewId) {
    base::LogCapture log;
    put(QStringLiteral("users/old-id"),
        Fields{{QStringLiteral("phoneE164"), QStringLiteral("+15550000001")},
               {QStringLiteral("displayName"), QStringLiteral("Dr Asha")},
               {QStringLiteral("username"), QStringLiteral("Asha")},
               {QStringLiteral("verified"), true},
               {QStringLiteral("currentSessionId"), QStringLiteral("old-session")}});
    // The old document spells the name "Asha" but its reservation is keyed by "asha". The move has
    // to lower-case the name to find the reservation and point it at the new uid.
    put(QStringLiteral("usernames/asha"),
        Fields{{QStringLiteral("uid"), QStringLiteral("old-id")}});

    const QString a = alice.signInUnverified(QStringLiteral("+15550000001"));
    const FsUser moved = as(alice, [](UsersRepo& r) { return r.upsertOnSignIn(); });
    EXPECT_EQ(moved.uid, a);
    EXPECT_EQ(moved.displayName, QStringLiteral("Dr Asha"));
    EXPECT_TRUE(moved.verified);
    EXPECT_TRUE(moved.isOnline);
    EXPECT_FALSE(moved.lastSeenAt);

    const backend::DocumentSnapshot doc = stored(QStringLiteral("users/") + a);
    EXPECT_EQ(doc.get(QStringLiteral("uid")).toString(), a);
    EXPECT_TRUE(doc.get(QStringLiteral("verified")).toBool());
    const QString session = doc.get(QStringLiteral("currentSessionId")).toString();
    // The profile and its verified state are carried over, but the session is not: the moved
    // account gets a new id, which is also the one kept locally.
    EXPECT_NE(session, QStringLiteral("old-session"));
    EXPECT_EQ(stored(QStringLiteral("usernames/asha")).get(QStringLiteral("uid")).toString(), a);
    // The old document goes once its contents have moved, so the number leads to one account and
    // the next sign-in has nothing left to migrate.
    EXPECT_FALSE(stored(QStringLiteral("users/old-id")).exists());
    EXPECT_TRUE(log.contains(QStringLiteral("[users-repo] migrating user old-id -> ") + a +
                             QStringLiteral(" (same phone)")));
    pump();
    auto scope = alice.scope();
    EXPECT_EQ(UsersRepo::instance().localSessionId(), session);
}

// What only the owner reads of their document: the privacy choices, their lists and a photo
// hidden from everyone.
Fields privateChoices() {
    return {{QStringLiteral("lastSeenPrivacy"), QStringLiteral("contacts_except")},
            {QStringLiteral("lastSeenPrivacyExcept"), QStringList{QStringLiteral("eve")}},
            {QStringLiteral("statusPrivacy"), QStringLiteral("only_share_with")},
            {QStringLiteral("statusPrivacyOnly"), QStringList{QStringLiteral("bob")}},
            {QStringLiteral("profilePhotoPrivacy"), QStringLiteral("nobody")},
            {QStringLiteral("avatarUrl"), QStringLiteral("file:///o/T/avatars/old-id.jpg")}};
}

// Walks the same map that was used to write the fields, so a field added to privateChoices() is
// checked by every caller without further edits.
void expectChoicesKept(const backend::DocumentSnapshot& doc) {
    const Fields choices = privateChoices();
    for (auto it = choices.cbegin(); it != choices.cend(); ++it)
        EXPECT_EQ(doc.get(it.key()), it.value()) << it.key().toStdString();
}

// The account move copies the stored document, not what the new id would be shown of it.
TEST_F(UsersRepoTest, AMovedAccountKeepsItsPrivacyChoicesListsAndHiddenPhoto) {
    Fields old = privateChoices();
    old.insert(QStringLiteral("phoneE164"), QStringLiteral("+15550000001"));
    old.insert(QStringLiteral("username"), QStringLiteral("asha"));
    old.insert(QStringLiteral("isOnline"), false);
    put(QStringLiteral("users/old-id"), old);
    put(QStringLiteral("usernames/asha"),
        Fields{{QStringLiteral("uid"), QStringLiteral("old-id")}});
    const QString a = alice.signInUnverified(QStringLiteral("+15550000001"));
    const FsUser moved = as(alice, [](UsersRepo& r) { return r.upsertOnSignIn(); });
    // The photo address is copied as it stands and still contains the old id. The move does not
    // rename the photo.
    EXPECT_EQ(moved.avatarUrl, QStringLiteral("file:///o/T/avatars/old-id.jpg"));
    expectChoicesKept(stored(QStringLiteral("users/") + a));
    EXPECT_FALSE(stored(QStringLiteral("users/old-id")).exists());
    // Others are still shown only what the choices let them see.
    bob.signIn(QStringLiteral("+15550000002"));
    auto scope = bob.scope();
    // Read through bob's own handle and not the admin one, so the document comes back as he may
    // see it. A photo set to "nobody" and the owner's status list must be absent.
    const backend::DocumentSnapshot seen =
        await(bob.backend().firestore().doc(QStringLiteral("users/") + a).get());
    EXPECT_FALSE(seen.contains(QStringLiteral("avatarUrl")));
    EXPECT_FALSE(seen.contains(QStringLiteral("statusPrivacyOnly")));
}

// A change of number writes the number alone; the next sign-in with it finds the same account.
TEST_F(UsersRepoTest, AChangeOfNumberKeepsThePrivacyChoices) {
    const QString a = member(alice, QStringLiteral("+15550000001"), QStringLiteral("asha"));
    {
        auto scope = alice.scope();
        // Merged, so the username, number and other fields written by member() stay in place
        // beside the choices.
        await(alice.backend()
                  .firestore()
                  .doc(QStringLiteral("users/") + a)
                  .set(privateChoices(), backend::SetOptions::mergeFields()));
        backend::Auth& auth = alice.backend().auth();
        // Shared with the callback, which receives its own pointer and can store the id whenever
        // the code is sent.
        auto verificationId = std::make_shared<QString>();
        backend::PhoneVerificationCallbacks callbacks;
        callbacks.codeSent = [verificationId](const QString& id, std::optional<int>) {
            *verificationId = id;
        };
        const QString number = QString::fromLatin1(TestEnvironment::kTestAccountPhone);
        await(auth.verifyPhoneNumber(number, callbacks, std::nullopt, 60s));
        // The verification id arrives through codeSent, and the number cannot be changed without
        // it, so the test waits until it is filled in.
        ASSERT_TRUE(testing_support::waitUntil([&] { return !verificationId->isEmpty(); }));
        await(auth.updatePhoneNumber(
            {*verificationId, QString::fromLatin1(TestEnvironment::kTestAccountCode)}));
        // The sign-in record is changed first and the document second, so the document takes the
        // new number only after the code has been accepted.
        await(UsersRepo::instance().recordPhoneChange(number));
    }
    expectChoicesKept(stored(QStringLiteral("users/") + a));
    // A second environment on the same backend stands in for another device. Signing in there with
    // the new number must give the same uid, so the sign-in step finds the document under its own
    // id and moves nothing.
    TestEnvironment desk(alice);
    EXPECT_EQ(desk.signInUnverified(QString::fromLatin1(TestEnvironment::kTestAccountPhone)), a);
    const FsUser me = as(desk, [](UsersRepo& r) { return r.upsertOnSignIn(); });
    EXPECT_EQ(me.uid, a);
    EXPECT_EQ(me.username, QStringLiteral("asha"));
    pump();
    expectChoicesKept(stored(QStringLiteral("users/") + a));
}

TEST_F(UsersRepoTest, AnEmailIdentityNeverTakesOverAStoredAccount) {
    // An older, verified account whose identity key was this e-mail address.
    put(QStringLiteral("users/old-id"),
        Fields{{QStringLiteral("phoneE164"), QStringLiteral("dr.rao@clinic.org")},
               {QStringLiteral("displayName"), QStringLiteral("Dr Rao")},
               {QStringLiteral("verified"), true}});
    QString a;
    {
        auto scope = alice.scope();
        a = await(alice.backend().auth().createUserWithEmailAndPassword(
                      QStringLiteral("dr.rao@clinic.org"), QStringLiteral("correct-horse")))
                .uid;
    }
    // The new identity's key equals the old account's stored key exactly, yet no move happens: for
    // an e-mail sign-in the match is not grounds for taking over a profile and its verified state.
    const FsUser me = as(alice, [](UsersRepo& r) { return r.upsertOnSignIn(); });
    EXPECT_EQ(me.uid, a);
    EXPECT_FALSE(me.verified);
    EXPECT_EQ(me.displayName, QString());
    EXPECT_EQ(me.phoneE164, QStringLiteral("dr.rao@clinic.org"));
    // No digits in the key: nothing between "user_" and the second underscore.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^user__[0-9a-z]{4}$")).match(me.username).hasMatch());
    // Both documents now exist side by side: the old one keeps its verified state and the new one
    // starts without it.
    EXPECT_TRUE(stored(QStringLiteral("users/old-id")).get(QStringLiteral("verified")).toBool());
    EXPECT_FALSE(stored(QStringLiteral("users/") + a).get(QStringLiteral("verified")).toBool());
}

TEST_F(UsersRepoTest, AFailedLookupFallsBackToAFreshAccount) {
    base::LogCapture log;
    put(QStringLiteral("users/old-id"),
        Fields{{QStringLiteral("phoneE164"), QStringLiteral("+15550000001")}});
    // Refuses only queries over users. Gets and writes still work, so the search by number fails
    // while a fresh account can be created.
    rules->refuseWhen([](const backend::local::RuleRequest& r) {
        return r.access == Access::List && r.path.startsWith(QStringLiteral("users"));
    });
    const QString a = alice.signInUnverified(QStringLiteral("+15550000001"));
    const FsUser me = as(alice, [](UsersRepo& r) { return r.upsertOnSignIn(); });
    EXPECT_EQ(me.uid, a);
    // The digits of +15550000001 end in 000001, so this is a newly made temporary name and not
    // anything taken from the old account.
    EXPECT_TRUE(me.username.startsWith(QStringLiteral("user_000001_")));
    EXPECT_TRUE(stored(QStringLiteral("users/old-id")).exists());
    EXPECT_TRUE(log.contains(QStringLiteral("[users-repo] phone-lookup fallback failed: ")));
}

TEST_F(UsersRepoTest, AFailedWriteOfTheMoveReachesTheCaller) {
    put(QStringLiteral("users/old-id"),
        Fields{{QStringLiteral("phoneE164"), QStringLiteral("+15550000001")},
               {QStringLiteral("username"), QStringLiteral("asha")}});
    put(QStringLiteral("usernames/asha"),
        Fields{{QStringLiteral("uid"), QStringLiteral("old-id")}});
    // Refuses every access to the reservation, so the move cannot hand the name over. Unlike a
    // failed search, which is logged and passed over, this error reaches the caller.
    rules->refuseWhen([](const backend::local::RuleRequest& r) {
        return r.path == QStringLiteral("usernames/asha");
    });
    alice.signInUnverified(QStringLiteral("+15550000001"));
    auto scope = alice.scope();
    EXPECT_THROW(await(UsersRepo::instance().upsertOnSignIn()), backend::BackendError);
    // The old document must still be there: deleting it without completing the move would lose the
    // account.
    EXPECT_TRUE(stored(QStringLiteral("users/old-id")).exists());
}

TEST_F(UsersRepoTest, PreferenceStoreFailuresDoNotStopTheSignInStep) {
    base::LogCapture log;
    // Set before signing in, so both preference writes of the step fail. Each failure is logged on
    // its own and the sign-in still succeeds.
    alice.platform().preferences->setFailWrites(true);
    alice.signInUnverified();
    EXPECT_NO_THROW(as(alice, [](UsersRepo& r) { return r.upsertOnSignIn(); }));
    pump();
    EXPECT_TRUE(log.contains(QStringLiteral("[users-repo] failed to stamp wasSignedIn: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("[users-repo] failed to stash sessionId: ")));
    auto scope = alice.scope();
    EXPECT_FALSE(UsersRepo::instance().localSessionId());
    // Writes are still failing here, so the clearing calls too must swallow the error and not pass
    // it to their caller.
    EXPECT_NO_THROW(await(UsersRepo::instance().clearLocalSessionId()));
    EXPECT_NO_THROW(await(UsersRepo::clearWasSignedIn()));
}

TEST_F(UsersRepoTest, SignedOutTheSignInAndStartUpStepsFail) {
    auto scope = alice.scope();
    // Both steps have the same signature, so one loop over member pointers checks that each fails
    // with the same error and message.
    for (auto step : {&UsersRepo::upsertOnSignIn, &UsersRepo::touchPresenceOnSignedInBoot}) {
        try {
            await((UsersRepo::instance().*step)());
            ADD_FAILURE() << "ran signed out";
        } catch (const base::StateError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Not signed in to Firebase"));
        }
    }
    // Marking offline has nobody to act on when signed out, and it completes quietly instead of
    // throwing like the two steps above.
    EXPECT_NO_THROW(await(UsersRepo::instance().markOffline()));
}

// --- start-up and sign-out

TEST_F(UsersRepoTest, StartUpCreatesAMissingDocumentWithItsNameReservedButNoSession) {
    const QString a = alice.signInUnverified(QStringLiteral("+15550000001"));
    const FsUser made = as(alice, [](UsersRepo& r) { return r.touchPresenceOnSignedInBoot(); });
    EXPECT_TRUE(made.username.startsWith(QStringLiteral("user_000001_")));
    const backend::DocumentSnapshot doc = stored(QStringLiteral("users/") + a);
    ASSERT_TRUE(doc.exists());
    // A session is started by the sign-in step, not by start-up, so the document made here must
    // have no session fields.
    EXPECT_FALSE(doc.contains(QStringLiteral("currentSessionId")));
    EXPECT_FALSE(doc.contains(QStringLiteral("currentSessionAt")));
    // A document shows only a handle reserved for it.
    EXPECT_EQ(
        stored(QStringLiteral("usernames/") + made.username).get(QStringLiteral("uid")).toString(),
        a);
    pump();
    {
        auto scope = alice.scope();
        EXPECT_TRUE(UsersRepo::wasSignedInBefore());
    }

    // Next start-up: the document is marked online and returned as read.
    put(QStringLiteral("users/") + a,
        Fields{{QStringLiteral("displayName"), QStringLiteral("Dr A")},
               {QStringLiteral("isOnline"), false}});
    const FsUser again = as(alice, [](UsersRepo& r) { return r.touchPresenceOnSignedInBoot(); });
    EXPECT_EQ(again.displayName, QStringLiteral("Dr A"));
    pump();
    EXPECT_TRUE(stored(QStringLiteral("users/") + a).get(QStringLiteral("isOnline")).toBool());

    // Awaited to its end, so the stored value can be checked at once. The online mark above needed
    // a pump first because the step returns before it lands.
    as(alice, [](UsersRepo& r) { return r.markOffline(); });
    EXPECT_FALSE(stored(QStringLiteral("users/") + a).get(QStringLiteral("isOnline")).toBool());
}

// --- the statuses repository's default sources

TEST_F(UsersRepoTest, DefaultStatusSourcesReadPrivacyProfilesAndThePhoneBook) {
    const QString b = member(bob, QStringLiteral("+15550000002"), QStringLiteral("bilal"));
    alice.signIn();
    auto scope = alice.scope();
    // The preferences are initialised before any are set, and audience() later reads the mode and
    // the exception list back from them.
    await(AppPrefs::instance().init());
    await(AppPrefs::instance().setStatusPrivacy(QStringLiteral("contacts_except")));
    await(
        AppPrefs::instance().setStatusPrivacyExcept({QStringLiteral("u1"), QStringLiteral("u2")}));
    alice.platform().contacts->setPermission(platform::ContactsPermission::granted,
                                             platform::ContactsPermission::granted);
    // The device entry has spaces and no country code. The contact book must turn "555 000 0002"
    // into +15550000002 for the name look-up below to find Bilal.
    alice.platform().contacts->setContacts(
        {platform::DeviceContact{QStringLiteral("Bilal"), {QStringLiteral("555 000 0002")}}});
    // The sync needs the permission and the contacts to be in place already, so it comes after
    // both. Without a successful sync there would be no names to look up.
    ASSERT_TRUE(await(ContactBook::instance().syncIfAllowed()));

    (void)StatusesRepo::instance();  // no sources provided: the program's own
    StatusSources* sources = alice.env().find<StatusSources>();
    // The cast tells the default implementation apart from any other StatusSources, so the checks
    // below are known to run against the program's own sources.
    ASSERT_NE(dynamic_cast<DefaultStatusSources*>(sources), nullptr);
    const StatusAudience audience = sources->audience();
    EXPECT_EQ(audience.mode, QStringLiteral("contacts_except"));
    EXPECT_EQ(audience.except, (QStringList{QStringLiteral("u1"), QStringLiteral("u2")}));
    // The number comes from bob's stored profile, so it is awaited, while audience() and nameFor()
    // answer at once. An unknown uid gives an empty result, as does a number missing from the
    // phone book.
    EXPECT_EQ(await(sources->phoneOf(b)), QStringLiteral("+15550000002"));
    EXPECT_FALSE(await(sources->phoneOf(QStringLiteral("nobody"))));
    EXPECT_EQ(sources->nameFor(QStringLiteral("+15550000002")), QStringLiteral("Bilal"));
    EXPECT_FALSE(sources->nameFor(QStringLiteral("+15550000003")));
}

}  // namespace
