/*
 * Exercises the stored app settings, the notification switches and the lookup of test account
 * codes. Most cases run on a fake store that counts writes and can be told to refuse them; one
 * uses the real file store. The app settings need init() first: until then getters give defaults
 * and setters write nothing, and afterwards the getters follow what the store holds. The
 * notification switches instead keep values of their own, refreshed by load() and changed by their
 * setters even when the write is refused. The code lookup depends on the current account list,
 * which a test can replace.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "core/preferences/app_prefs.h"
#include "core/preferences/notification_prefs.h"
#include "core/preferences/test_accounts.h"
#include "platform/desktop_preferences_store.h"
#include "platform/fake_preferences_store.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using testing_support::await;

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    // The reference belongs to the environment t, so it is good only as long as the fixture. Tests
    // use it to plant values behind the preferences' back and to inspect what was written.
    platform::FakePreferencesStore& store() { return *t.platform().preferences; }
    testing_support::TestEnvironment t;
};

// Used both before init() and after init() on an untouched store, so the two situations must give
// identical answers. The two privacy defaults differ: last seen starts at "everyone", status at
// "contacts".
void expectDefaults(const AppPrefs& p) {
    EXPECT_FALSE(p.appLockEnabled());
    EXPECT_EQ(p.theme(), QStringLiteral("light"));
    EXPECT_EQ(p.disappearingTtlHours(), 0);
    EXPECT_EQ(p.lastSeenPrivacy(), QStringLiteral("everyone"));
    EXPECT_EQ(p.statusPrivacy(), QStringLiteral("contacts"));
    EXPECT_TRUE(p.lastSeenPrivacyExcept().isEmpty());
    EXPECT_TRUE(p.statusPrivacyExcept().isEmpty());
    EXPECT_TRUE(p.statusPrivacyOnly().isEmpty());
    EXPECT_TRUE(p.lessDataOnCalls());
    EXPECT_TRUE(p.autoDownloadImages());
    EXPECT_TRUE(p.autoDownloadVideos());
}

TEST_F(PreferencesTest, AppPrefsGiveDefaultsAndStoreNothingBeforeInit) {
    // Planted before init(), so that the "light" seen by expectDefaults shows the getters are not
    // reading the store yet.
    await(store().setString(QStringLiteral("theme_mode"), QStringLiteral("dark")));
    // Taken after the planted theme, so that this one write is not counted against the setters
    // below.
    const int writes = store().writeCount();
    AppPrefs& prefs = AppPrefs::instance();
    expectDefaults(prefs);
    await(prefs.setAppLockEnabled(true));
    await(prefs.setStatusPrivacy(QStringLiteral("only_share_with")));
    await(prefs.setStatusPrivacyOnly({QStringLiteral("u1")}));
    EXPECT_EQ(store().writeCount(), writes);
    EXPECT_FALSE(store().contains(QStringLiteral("app_lock_enabled")));

    await(prefs.init());
    // A repeated init() is harmless. The setters called earlier were dropped, not queued: the app
    // lock is still off afterwards, while the planted "dark" now shows.
    await(prefs.init());
    EXPECT_EQ(prefs.theme(), QStringLiteral("dark"));
    EXPECT_FALSE(prefs.appLockEnabled());
}

TEST_F(PreferencesTest, AppPrefsKeepTheirValuesUnderTheirKeys) {
    AppPrefs& prefs = AppPrefs::instance();
    await(prefs.init());
    expectDefaults(prefs);

    await(prefs.setAppLockEnabled(true));
    await(prefs.setTheme(QStringLiteral("system")));
    await(prefs.setDisappearingTtlHours(24));
    await(prefs.setLastSeenPrivacy(QStringLiteral("contacts_except")));
    await(prefs.setLastSeenPrivacyExcept({QStringLiteral("u1"), QStringLiteral("u2")}));
    await(prefs.setStatusPrivacy(QStringLiteral("only_share_with")));
    await(prefs.setStatusPrivacyOnly({QStringLiteral("u3")}));
    await(prefs.setLessDataOnCalls(false));
    await(prefs.setAutoDownloadImages(false));
    await(prefs.setAutoDownloadVideos(false));

    EXPECT_EQ(store().boolValue(QStringLiteral("app_lock_enabled")), true);
    EXPECT_EQ(store().stringValue(QStringLiteral("theme_mode")), QStringLiteral("system"));
    EXPECT_EQ(store().intValue(QStringLiteral("disappearing_ttl_hours")), 24);
    // Id lists are kept as one string joined by commas, so u1 and u2 become "u1,u2".
    EXPECT_EQ(store().stringValue(QStringLiteral("last_seen_privacy_except")),
              QStringLiteral("u1,u2"));
    EXPECT_EQ(store().stringValue(QStringLiteral("status_privacy_only")), QStringLiteral("u3"));
    EXPECT_EQ(store().boolValue(QStringLiteral("less_data_on_calls")), false);
    EXPECT_TRUE(prefs.appLockEnabled());
    EXPECT_EQ(prefs.theme(), QStringLiteral("system"));
    EXPECT_EQ(prefs.disappearingTtlHours(), 24);
    EXPECT_EQ(prefs.lastSeenPrivacy(), QStringLiteral("contacts_except"));
    EXPECT_EQ(prefs.lastSeenPrivacyExcept(), (QStringList{"u1", "u2"}));
    EXPECT_EQ(prefs.statusPrivacy(), QStringLiteral("only_share_with"));
    EXPECT_EQ(prefs.statusPrivacyOnly(), QStringList{"u3"});
    EXPECT_FALSE(prefs.lessDataOnCalls());
    EXPECT_FALSE(prefs.autoDownloadImages());
    EXPECT_FALSE(prefs.autoDownloadVideos());

    // A value kept with another type reads as absent.
    await(store().setString(QStringLiteral("app_lock_enabled"), QStringLiteral("true")));
    EXPECT_FALSE(prefs.appLockEnabled());

    // With writes refused the getter keeps giving the last stored theme, "system", and not the
    // "dark" that was asked for.
    store().setFailWrites(true);
    await(prefs.setTheme(QStringLiteral("dark")));  // completes without a failure
    EXPECT_EQ(prefs.theme(), QStringLiteral("system"));
}

// The app lock shows as on only once it is on disk: through the real store, a write that
// fails leaves it off.
TEST(AppLockPreference, AnUnwritableRealStoreLeavesTheLockOff) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("preferences.ini"));
    QDir().mkpath(file);  // a folder in the file's place
    testing_support::TestEnvironment t;
    // The file store takes the fake's place before init() is called, so the settings work against
    // the blocked path from the start.
    t.env().provide<platform::PreferencesStore>(
        std::make_shared<platform::DesktopPreferencesStore>(file));
    AppPrefs& prefs = AppPrefs::instance();
    await(prefs.init());
    EXPECT_FALSE(await(prefs.setAppLockEnabled(true)));
    EXPECT_FALSE(prefs.appLockEnabled());

    // Once the folder is gone the same settings object can write, with no second init(): a failed
    // write does not leave it stuck.
    QDir(file).removeRecursively();
    EXPECT_TRUE(await(prefs.setAppLockEnabled(true)));
    EXPECT_TRUE(prefs.appLockEnabled());
    // A second store object on the same path must see the value, so it cannot merely be held by
    // the first one.
    EXPECT_EQ(platform::DesktopPreferencesStore(file).boolValue(QStringLiteral("app_lock_enabled")),
              true);
}

TEST_F(PreferencesTest, IdListsDropEmptyParts) {
    AppPrefs& prefs = AppPrefs::instance();
    await(prefs.init());
    await(prefs.setStatusPrivacyExcept({}));
    EXPECT_EQ(store().stringValue(QStringLiteral("status_privacy_except")), QString(""));
    EXPECT_TRUE(prefs.statusPrivacyExcept().isEmpty());

    // Splitting ",u1,,u2," at the commas gives five parts, three of them empty, which leaves u1
    // and u2. The string ",,," gives four empty parts and so an empty list.
    const struct {
        const char* stored;
        QStringList expected;
    } cases[] = {
        {",u1,,u2,", {"u1", "u2"}},
        {",,,", {}},
        {"u1", {"u1"}},
    };
    for (const auto& c : cases) {
        // Written straight to the store, past the setter; the getter picks up each new string
        // without another init().
        await(store().setString(QStringLiteral("status_privacy_except"),
                                QString::fromLatin1(c.stored)));
        EXPECT_EQ(prefs.statusPrivacyExcept(), c.expected) << c.stored;
    }
}

TEST_F(PreferencesTest, NotificationSwitchesLoadAndChangeAtOnce) {
    NotificationPrefs& prefs = NotificationPrefs::instance();
    // Reads the switches afresh on each call. The order matters for the lists compared below: the
    // fourth entry, mentions only, is the one that is off by default.
    auto all = [&] {
        return QList<bool>{prefs.master().value(), prefs.messages().value(),
                           prefs.calls().value(),  prefs.mentionsOnly().value(),
                           prefs.sound().value(),  prefs.vibrate().value(),
                           prefs.preview().value()};
    };
    const QList<bool> defaults{true, true, true, false, true, true, true};
    EXPECT_EQ(all(), defaults);
    await(prefs.load());
    EXPECT_EQ(all(), defaults);

    // Changes made directly in the store reach the switches through load(). Here the fourth entry
    // turns true and the fifth, sound, turns false.
    await(store().setBool(QStringLiteral("notif_sound"), false));
    await(store().setBool(QStringLiteral("notif_mentions_only"), true));
    await(prefs.load());
    EXPECT_EQ(all(), (QList<bool>{true, true, true, true, false, true, true}));

    QList<bool> seen;
    QObject::connect(&prefs.vibrate(), &ObservableFlag::valueChanged, &prefs.vibrate(),
                     [&](bool v) { seen.append(v); });
    store().setFailWrites(true);
    await(prefs.setVibrate(false));  // the store refuses; the switch changes all the same
    EXPECT_FALSE(prefs.vibrate().value());
    // Setting the value it already has emits no signal, so two calls leave a single false in the
    // list.
    await(prefs.setVibrate(false));
    EXPECT_EQ(seen, QList<bool>{false});

    store().setFailWrites(false);
    await(prefs.setPreview(false));
    await(prefs.setMaster(false));
    EXPECT_EQ(store().boolValue(QStringLiteral("notif_preview")), false);
    EXPECT_EQ(store().boolValue(QStringLiteral("notif_master")), false);
    // The refused vibrate write is not made up for later, even though other switches are stored
    // once writes work again.
    EXPECT_FALSE(store().contains(QStringLiteral("notif_vibrate")));
}

TEST_F(PreferencesTest, TestAccountsAreTheDeploymentsUnlessSet) {
    using Env = testing_support::TestEnvironment;
    // mid(2) drops the plus sign and the one-digit dial code, leaving the national number:
    // "+15550100" would become "5550100".
    const TestAccount reviewer{QStringLiteral("Test reviewer"), QStringLiteral("US"),
                               QStringLiteral("1"),
                               QString::fromLatin1(Env::kTestAccountPhone).mid(2),
                               QString::fromLatin1(Env::kTestAccountCode)};
    EXPECT_EQ(TestAccounts::instance().accounts(), QList<TestAccount>{reviewer});
    EXPECT_EQ(testCodeFor(QString::fromLatin1(Env::kTestAccountPhone)),
              QString::fromLatin1(Env::kTestAccountCode));
    TestAccounts::instance().setAccounts({});
    EXPECT_EQ(testCodeFor(QString::fromLatin1(Env::kTestAccountPhone)), std::nullopt);
}

TEST_F(PreferencesTest, TestCodeMatchesTheWholeNumberExactly) {
    EXPECT_EQ(testCodeFor(QStringLiteral("+919800000001")), std::nullopt);  // no accounts
    // A number is matched as plus sign, dial code and national number joined, so 91 and 9800000001
    // answer to "+919800000001". Two entries share that number on purpose, and the earlier one's
    // code, 123456, must win.
    TestAccounts::instance().setAccounts({
        {QStringLiteral("Demo doctor"), QStringLiteral("IN"), QStringLiteral("91"),
         QStringLiteral("9800000001"), QStringLiteral("123456")},
        {QStringLiteral("Same number"), QStringLiteral("IN"), QStringLiteral("91"),
         QStringLiteral("9800000001"), QStringLiteral("999999")},
        {QStringLiteral("Reviewer"), QStringLiteral("US"), QStringLiteral("1"),
         QStringLiteral("5550100"), QStringLiteral("654321")},
    });
    // The input is neither trimmed nor normalised: a missing plus sign or any space means no
    // match. "+9198000000011" is a known number with one more digit, which a prefix comparison
    // would wrongly accept.
    const struct {
        const char* number;
        std::optional<QString> code;
    } cases[] = {
        {"+919800000001", QStringLiteral("123456")},  // the first match
        {"+15550100", QStringLiteral("654321")},
        {"919800000001", std::nullopt},
        {"+91 9800000001", std::nullopt},
        {" +919800000001", std::nullopt},
        {"+9198000000011", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(testCodeFor(QString::fromLatin1(c.number)), c.code) << c.number;
}

}  // namespace
