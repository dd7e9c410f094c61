// The start-up order, the database settings applied once, the badge's sign-in listener and
// the root view a fresh desktop reaches.

#include <QTemporaryDir>

#include "app/shell_fixture.h"
#include "app/startup.h"
#include "app/zelqo_app.h"
#include "backend/deployment.h"
#include "backend/firestore.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "base/async.h"
#include "base/environment.h"
#include "base/log.h"
#include "base/promise.h"
#include "core/firestore/users_repo.h"
#include "platform/fake_preferences_store.h"
#include "testing/wait.h"
#include "theme/theme_controller.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

namespace {

using shell_testing::ShellTest;
using testing_support::await;

QCoro::Task<> done() {
    co_return;
}
QCoro::Task<> waitFor(base::Promise<void> promise) {
    co_await promise;
}

class StartupTest : public ShellTest {
protected:
    // Hooks that write down when each runs.
    StartupHooks recording() {
        StartupHooks hooks;
        hooks.initAppPrefs = [this] {
            steps.append(QStringLiteral("prefs"));
            return waitFor(prefsLoaded);
        };
        hooks.startContactBook = [this] { steps.append(QStringLiteral("contacts")); };
        hooks.startShareIntake = [this] { steps.append(QStringLiteral("share")); };
        hooks.loadNotificationPrefs = [this] {
            steps.append(QStringLiteral("notifications, theme ") +
                         themeModeName(ThemeController::instance().mode()));
            return done();
        };
        hooks.startBadge = [this] { badge.append(QStringLiteral("start")); };
        hooks.stopBadge = [this] { badge.append(QStringLiteral("stop")); };
        hooks.startPresence = [this] { steps.append(QStringLiteral("presence")); };
        hooks.recoverUploads = [this] { badge.append(QStringLiteral("recover")); };
        return hooks;
    }

    // Whether the root view, shown now, goes from the splash to pairing with nothing else on it;
    // `told` receives the snack bar shown there.
    static bool startsAtPairing(QString* told = nullptr) {
        ZelqoApp app;
        app.resize(480, 800);
        app.show();
        const bool atPairing = testing_support::waitUntil([&] {
            return app.navigator().depth() == 1 &&
                   app.navigator().patternAt(0) == QStringLiteral("/mac-link");
        });
        testing_support::pump();
        if (told) *told = ui::SnackBarHost::of(app.navigator().topPage()).currentText();
        return atPairing;
    }

    QStringList steps;
    QStringList badge;
    base::Promise<void> prefsLoaded;
};

TEST_F(StartupTest, ServicesStartInOrderWaitingForTheAwaitedOnes) {
    await(t.platform().preferences->setString(QString::fromLatin1(ThemeController::kPreferenceKey),
                                              QStringLiteral("dark")));
    bool finished = false;
    auto run = [](StartupHooks hooks, bool* flag) -> QCoro::Task<> {
        co_await prepareServices(std::move(hooks));
        *flag = true;
    };
    base::runDetached(run(recording(), &finished), QString());
    testing_support::pump();
    // Nothing goes on until the preferences are open.
    EXPECT_EQ(steps, QStringList{QStringLiteral("prefs")});
    prefsLoaded.resolve();
    testing_support::pump();
    EXPECT_TRUE(finished);
    EXPECT_EQ(
        steps,
        (QStringList{QStringLiteral("prefs"), QStringLiteral("contacts"), QStringLiteral("share"),
                     QStringLiteral("notifications, theme dark"), QStringLiteral("presence")}));
}

TEST_F(StartupTest, TheBadgeFollowsSignInAndSignOut) {
    prefsLoaded.resolve();
    await(prepareServices(recording()));
    testing_support::pump();
    EXPECT_EQ(badge, QStringList{QStringLiteral("stop")});
    t.signIn();
    t.signOut();
    t.signIn();
    // Each sign-in also looks for uploads that a process which no longer runs left behind.
    EXPECT_EQ(badge, (QStringList{QStringLiteral("stop"), QStringLiteral("start"),
                                  QStringLiteral("recover"), QStringLiteral("stop"),
                                  QStringLiteral("start"), QStringLiteral("recover")}));
}

TEST_F(StartupTest, ASecondStartInOneProcessFindsTheSettingsLockedAndGoesOn) {
    base::LogCapture log;
    await(prepareServices(StartupHooks{}));
    EXPECT_FALSE(log.contains(QStringLiteral("[firestore] settings already locked: ")));
    await(prepareServices(StartupHooks{}));
    EXPECT_TRUE(log.contains(QStringLiteral("[firestore] settings already locked: ")));

    // The splash was the first page; a fresh desktop is sent on to pairing, with nothing to
    // explain.
    QString told;
    EXPECT_TRUE(startsAtPairing(&told));
    EXPECT_EQ(told, QString());
    EXPECT_TRUE(log.contains(QStringLiteral("[splash] wasSignedInBefore=false")));
}

// This computer was paired, then unlinked from the phone while the program was closed: it
// starts at pairing at once, not on the splash waiting for a session that will not come back.
TEST_F(StartupTest, AComputerUnlinkedWhileClosedStartsAtPairing) {
    const QString folder = t.backendFolder() + QStringLiteral("/backend");
    QTemporaryDir dir;
    const QString session = dir.filePath(QStringLiteral("session"));
    backend::local::LocalAuth& auth = t.backend().localAuth();
    const QString uid = auth.ensurePhoneAccount(QStringLiteral("+15550000077"));
    const QString link = QStringLiteral("users/%1/linked_devices/L1").arg(uid);
    await(t.admin().doc(link).set({{QStringLiteral("deviceName"), QStringLiteral("Desk")}}));
    {
        backend::local::LocalBackend computer(folder, {session});
        await(computer.auth().signInWithCustomToken(
            auth.mintCustomToken(uid, base::Millis(60000), QStringLiteral("L1"))));
        ASSERT_TRUE(computer.auth().currentUser());
    }
    await(t.platform().preferences->setBool(QString::fromLatin1(UsersRepo::kWasSignedInKey), true));
    await(t.admin().doc(link).remove());

    auto restarted = std::make_shared<backend::local::LocalBackend>(
        folder, backend::local::LocalBackend::Options{session});
    t.env().provide<backend::Backend>(std::static_pointer_cast<backend::Backend>(restarted));
    base::LogCapture log;
    StartupHooks hooks;
    hooks.storedSessionEnded = [restarted] { return restarted->localAuth().storedSessionEnded(); };
    await(prepareServices(std::move(hooks)));
    QString told;
    EXPECT_TRUE(startsAtPairing(&told));
    EXPECT_EQ(told, QStringLiteral("This computer was unlinked from your account"));
    EXPECT_TRUE(log.contains(QStringLiteral("[splash] wasSignedInBefore=false")));
    EXPECT_FALSE(log.contains(QStringLiteral("[splash] auth-state restored")));
    // The pairing screen holds only its anonymous waiting identity.
    const auto user = restarted->auth().currentUser();
    EXPECT_TRUE(!user || user->isAnonymous);
}

// Links handed to the program open its pages only for the web client's own addresses.
TEST_F(StartupTest, ALinkGivenToTheProgramNamesAPageOnlyOnTheWebClientsHost) {
    const QString host = backend::Deployment::instance().webClientHost();
    ASSERT_FALSE(host.isEmpty());
    const QString web = QStringLiteral("https://") + host;
    EXPECT_EQ(linkLocation(web + QStringLiteral("/u/asha")), QStringLiteral("/u/asha"));
    EXPECT_EQ(linkLocation(web + QStringLiteral("/m/k1")), QStringLiteral("/m/k1"));
    EXPECT_EQ(linkLocation(QStringLiteral("https://www.") + host + QStringLiteral("/g/g1")),
              QStringLiteral("/g/g1"));
    for (const QString& other :
         {QStringLiteral("https://evil.example/u/asha"), web + QStringLiteral("/u"),
          web + QStringLiteral("/settings/x"), web + QStringLiteral("/u/a/b"),
          QStringLiteral("ftp://") + host + QStringLiteral("/u/asha"),
          QStringLiteral("https://") + host + QStringLiteral(".evil.example/u/asha")}) {
        EXPECT_EQ(linkLocation(other), QString()) << other.toStdString();
    }
}

TEST(PortraitRule, CountsLogicalPixelsOfTheShorterSide) {
    EXPECT_TRUE(wantsPortraitOnly(QSizeF(599, 900), 1.0));
    EXPECT_FALSE(wantsPortraitOnly(QSizeF(600, 900), 1.0));
    EXPECT_FALSE(wantsPortraitOnly(QSizeF(2000, 1200), 2.0));
    EXPECT_TRUE(wantsPortraitOnly(QSizeF(1198, 2000), 2.0));
}

TEST(LocalBackendFolder, IsSharedInTheHomeFolder) {
    base::Environment env;  // the shipped deployment settings
    EXPECT_TRUE(localBackendFolder().endsWith(QStringLiteral("/.zelqo-local-backend")));
}

}  // namespace
