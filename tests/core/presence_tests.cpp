#include <gtest/gtest.h>

#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "base/clock.h"
#include "base/log.h"
#include "core/firestore/users_repo.h"
#include "core/preferences/app_prefs.h"
#include "core/presence/presence_service.h"
#include "core/presence/session_watcher.h"
#include "testing/qt_print.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using namespace std::chrono_literals;
using backend::Fields;
using platform::LifecycleState;
using testing_support::await;
using testing_support::pump;
using testing_support::TestEnvironment;

namespace {

// One member on the embedded store, watched through their user document: a presence write
// shows as a new version whose "lastSeenAt" is the (fake) server time of the write.
class PresenceTest : public ::testing::Test {
protected:
    QString signInWithDocument(const QString& phone = QStringLiteral("+15550000001")) {
        const QString uid = t.signInUnverified(phone);
        auto scope = t.scope();
        await(UsersRepo::instance().upsertOnSignIn());
        pump();
        return uid;
    }
    backend::DocumentSnapshot doc(const QString& uid) {
        auto scope = t.scope();
        return await(t.admin().doc(QStringLiteral("users/") + uid).get());
    }
    // True when the document was written since the last call, and then as `online` at now.
    bool wrote(const QString& uid, std::optional<bool> online = std::nullopt) {
        const backend::DocumentSnapshot d = doc(uid);
        const bool changed = d.version() != versions_.value(uid);
        versions_[uid] = d.version();
        if (!changed) return false;
        auto scope = t.scope();
        EXPECT_EQ(d.get(QStringLiteral("lastSeenAt")).asTimestamp()->toDateTime(),
                  base::Clock::instance().now());
        if (online) {
            EXPECT_EQ(d.get(QStringLiteral("isOnline")).toBool(), *online);
        }
        return true;
    }
    // Takes the document as it stands as the point to compare with.
    void mark(const QString& uid) { versions_[uid] = doc(uid).version(); }
    void start() {
        auto scope = t.scope();
        PresenceService::instance().start();
        pump();
    }
    void lifecycle(LifecycleState state) {
        auto scope = t.scope();
        t.platform().lifecycle->setState(state);
        pump();
    }

    TestEnvironment t;
    QHash<QString, qint64> versions_;
};

TEST_F(PresenceTest, HeartbeatWritesEveryMinuteAndEqualWritesWithin25SecondsAreSkipped) {
    const QString me = signInWithDocument();
    mark(me);
    start();
    EXPECT_TRUE(wrote(me, true));  // the signed-in user at once
    {
        auto scope = t.scope();
        PresenceService::instance().start();  // a second start changes nothing
    }
    t.advance(10s);
    lifecycle(LifecycleState::resumed);
    EXPECT_FALSE(wrote(me));  // online again, 10 s after writing online
    lifecycle(LifecycleState::inactive);
    EXPECT_TRUE(wrote(me, false));
    t.advance(120s);
    EXPECT_FALSE(wrote(me));  // no heartbeat in the background
    lifecycle(LifecycleState::resumed);
    EXPECT_TRUE(wrote(me, true));

    // Resumed at T: ticks at T+60 and T+120. An extra resume at T+45 writes (45 s after the
    // last write), so the tick at T+60 follows it by 15 s and is skipped.
    t.advance(45s);
    lifecycle(LifecycleState::resumed);
    EXPECT_TRUE(wrote(me, true));
    t.advance(15s);
    EXPECT_FALSE(wrote(me));
    t.advance(60s);
    EXPECT_TRUE(wrote(me, true));
    t.advance(60s);
    EXPECT_TRUE(wrote(me, true));
}

TEST_F(PresenceTest, SignOutStopsTheHeartbeatAndTheNextSignInWritesAtOnce) {
    const QString me = signInWithDocument();
    start();
    mark(me);
    t.advance(1s);
    t.signOut();
    t.advance(180s);
    lifecycle(LifecycleState::inactive);
    lifecycle(LifecycleState::resumed);
    EXPECT_FALSE(wrote(me));
    t.signInUnverified();
    EXPECT_TRUE(wrote(me, true));

    // 6 s after an equal write: a new sign-in is not held back by the skip rule.
    t.advance(1s);
    t.signOut();
    t.advance(5s);
    t.signInUnverified();
    EXPECT_TRUE(wrote(me, true));
    t.advance(10s);
    t.signInUnverified();  // the same account again: the skip rule holds
    EXPECT_FALSE(wrote(me));
    t.advance(50s);
    EXPECT_TRUE(wrote(me, true));  // the heartbeat of the last sign-in
}

TEST_F(PresenceTest, AChangeOfUserWritesForTheNewUserAtOnce) {
    const QString first = signInWithDocument(QStringLiteral("+15550000001"));
    const QString second = signInWithDocument(QStringLiteral("+15550000002"));
    t.signInUnverified(QStringLiteral("+15550000001"));
    start();
    EXPECT_TRUE(wrote(first, true));
    mark(second);
    t.advance(5s);
    t.signInUnverified(QStringLiteral("+15550000002"));
    EXPECT_TRUE(wrote(second, true));
    t.advance(55s);  // the heartbeat that began with the first user goes on for the second
    EXPECT_FALSE(wrote(first));
    EXPECT_TRUE(wrote(second, true));
}

TEST_F(PresenceTest, PresenceNeverCreatesTheUserDocument) {
    const QString me = t.signInUnverified();
    start();
    lifecycle(LifecycleState::inactive);
    lifecycle(LifecycleState::resumed);
    t.advance(61s);
    EXPECT_FALSE(doc(me).exists());

    // The sign-in step still finds no document and creates the whole account.
    auto scope = t.scope();
    const FsUser made = await(UsersRepo::instance().upsertOnSignIn());
    EXPECT_TRUE(doc(me).contains(QStringLiteral("currentSessionId")));
    EXPECT_TRUE(await(t.admin().doc(QStringLiteral("usernames/") + made.username).get()).exists());
}

// --- session watching

class SessionWatcherTest : public PresenceTest {
protected:
    void put(const QString& uid, const Fields& fields) {
        auto scope = t.scope();
        await(t.admin()
                  .doc(QStringLiteral("users/") + uid)
                  .set(fields, backend::SetOptions::mergeFields()));
        pump();
    }
    std::optional<QString> local() {
        auto scope = t.scope();
        return UsersRepo::instance().localSessionId();
    }
    void startWatcher() {
        auto scope = t.scope();
        await(SessionWatcher::instance().start());
        pump();
    }
    static Fields session(const QString& id) {
        return Fields{{QStringLiteral("currentSessionId"), id}};
    }
};

TEST_F(SessionWatcherTest, AdoptsTheAccountsSessionIdIntoTheLocalOne) {
    base::LogCapture log;
    const QString me = t.signInUnverified();
    put(me, Fields{{QStringLiteral("displayName"), QStringLiteral("Dr A")}});
    startWatcher();
    EXPECT_TRUE(log.contains(QStringLiteral("[session-watcher] started for uid=") + me));
    EXPECT_FALSE(local());  // no "currentSessionId": nothing changes
    put(me, Fields{{QStringLiteral("currentSessionId"), 42}});
    EXPECT_FALSE(local());

    put(me, session(QStringLiteral("s-1")));
    EXPECT_EQ(local(), QStringLiteral("s-1"));
    EXPECT_TRUE(log.contains(QStringLiteral("[session-watcher] adopted server sessionId=s-1")));

    const qsizetype lines = log.lines().size();
    put(me, Fields{{QStringLiteral("displayName"), QStringLiteral("Dr A R")}});
    EXPECT_EQ(log.lines().size(), lines);  // the same id: nothing

    t.advance(1500ms);
    put(me, session(QStringLiteral("s-2")));
    EXPECT_EQ(local(), QStringLiteral("s-2"));
    EXPECT_TRUE(
        log.contains(QStringLiteral("[session-watcher] sessionId mismatch — adopting server "
                                    "sessionId=s-2 (sinceBoot=1500ms)")));
}

TEST_F(SessionWatcherTest, FollowsOnlyTheSignedInUser) {
    base::LogCapture log;
    startWatcher();
    EXPECT_TRUE(log.contains(QStringLiteral("[session-watcher] not signed in — skipping")));

    const QString first = t.signInUnverified(QStringLiteral("+15550000001"));
    startWatcher();
    put(first, session(QStringLiteral("first-1")));
    EXPECT_EQ(local(), QStringLiteral("first-1"));

    const QString second = t.signInUnverified(QStringLiteral("+15550000002"));
    put(first, session(QStringLiteral("first-2")));
    EXPECT_EQ(local(), QStringLiteral("first-1"));  // not the signed-in account any more
    put(second, session(QStringLiteral("second-1")));
    EXPECT_EQ(local(), QStringLiteral("second-1"));

    t.signOut();
    put(second, session(QStringLiteral("second-2")));
    EXPECT_EQ(local(), QStringLiteral("second-1"));
}

// The account's privacy choices, changed from another computer, become this computer's local
// copy (what a status posted here is shown to); a choice the account never stored leaves the
// local one alone.
TEST_F(SessionWatcherTest, TheLocalPrivacyCopyFollowsTheAccount) {
    const QString me = t.signIn();
    {
        auto scope = t.scope();
        AppPrefs& prefs = AppPrefs::instance();
        await(prefs.init());
        await(prefs.setStatusPrivacy(QStringLiteral("only_share_with")));
        await(prefs.setStatusPrivacyOnly({QStringLiteral("u9")}));
    }
    put(me, Fields{{QStringLiteral("displayName"), QStringLiteral("Dr A")}});
    startWatcher();
    put(me, Fields{{QStringLiteral("lastSeenPrivacy"), QStringLiteral("contacts_except")},
                   {QStringLiteral("lastSeenPrivacyExcept"),
                    QStringList{QStringLiteral("u1"), QStringLiteral("u2")}}});
    auto scope = t.scope();
    const AppPrefs& prefs = AppPrefs::instance();
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return prefs.lastSeenPrivacy() == QLatin1String("contacts_except"); }));
    ASSERT_TRUE(testing_support::waitUntil([&] {
        return prefs.lastSeenPrivacyExcept() == QStringList{"u1", "u2"};
    }));
    EXPECT_EQ(prefs.statusPrivacy(), QStringLiteral("only_share_with"));
    EXPECT_EQ(prefs.statusPrivacyOnly(), QStringList{QStringLiteral("u9")});

    put(me, Fields{{QStringLiteral("statusPrivacy"), QStringLiteral("contacts")},
                   {QStringLiteral("statusPrivacyOnly"), QStringList{}}});
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return prefs.statusPrivacy() == QLatin1String("contacts"); }));
    ASSERT_TRUE(testing_support::waitUntil([&] { return prefs.statusPrivacyOnly().isEmpty(); }));
    EXPECT_EQ(prefs.lastSeenPrivacy(), QStringLiteral("contacts_except"));
}

}  // namespace
