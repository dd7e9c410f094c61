// The splash's routing decision on the fake clock, and the page around it.

#include <QAbstractButton>
#include <QSignalSpy>

#include "app/shell_fixture.h"
#include "backend/auth.h"
#include "backend/backend.h"
#include "backend/local/local_backend.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/promise.h"
#include "features/splash/splash_screen.h"
#include "features/splash/splash_services.h"
#include "features/splash/splash_state.h"
#include "testing/wait.h"
#include "ui/navigator.h"

namespace {

using shell_testing::ShellTest;
using testing_support::await;

// The fields are the test's controls and counters: a test sets the answers before it starts a
// state, then reads how often each service was asked. Nothing here acts on a call, so
// clearWasSignedIn counts it but leaves wasSignedIn as it was.
class FakeSplashServices final : public SplashServices {
public:
    QCoro::Task<bool> wasSignedInBefore() override { co_return wasSignedIn; }
    void clearWasSignedIn() override { ++clears; }
    QCoro::Task<AuthRouteFacts> touchPresenceOnSignedInBoot() override {
        ++touches;
        // The hold is looked at before the failure, so a held call ignores touchFailure. Held
        // calls wait on the same promise, and the test decides when, or whether, it is resolved.
        if (holdTouch) co_return co_await heldTouch;
        if (touchFailure) throw base::StateError(QStringLiteral("Not signed in to Firebase"));
        co_return facts;
    }
    void initNotificationsForSignedInUser() override { ++notifications; }
    QCoro::Task<> drainPendingShares() override {
        ++drains;
        co_return;
    }
    [[nodiscard]] QString specialtyName() const override { return QStringLiteral("Radiology"); }

    bool wasSignedIn = false;
    // With these facts a signed-in member is routed to "/home"; {false, false} gives
    // "/verification-pending" and {true, true} gives "/profile-setup".
    AuthRouteFacts facts{false, true};
    bool touchFailure = false;
    bool holdTouch = false;
    base::Promise<AuthRouteFacts> heldTouch;
    int clears = 0;
    int touches = 0;
    int notifications = 0;
    int drains = 0;
};

class SplashTest : public ShellTest {
protected:
    // The fake is in the environment before a state or page is made, and the fixture keeps its own
    // pointer to the same object to steer and inspect it.
    SplashTest() : services(std::make_shared<FakeSplashServices>()) {
        t.env().provide<SplashServices>(std::static_pointer_cast<SplashServices>(services));
    }

    // A state that records the route it chooses.
    std::unique_ptr<SplashState> startState() {
        auto state = std::make_unique<SplashState>();
        // Connected before start(), since a route chosen during start() would otherwise be missed.
        // The state is also the context object, so the connection ends with it.
        QObject::connect(state.get(), &SplashState::routeChosen, state.get(),
                         [this](const QString& path, bool drain) {
                             chosen.append(path);
                             drained.append(drain);
                         });
        state->start();
        testing_support::pump();
        return state;
    }

    void signInAnonymously() {
        await(t.backend().auth().signInAnonymously());
        testing_support::pump();
    }

    std::shared_ptr<FakeSplashServices> services;
    QStringList chosen;
    QList<bool> drained;
    base::LogCapture log;
};

TEST_F(SplashTest, AFirstStartGoesStraightToPairing) {
    auto state = startState();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("/mac-link")});
    EXPECT_EQ(drained, QList<bool>{false});
    EXPECT_TRUE(log.contains(QStringLiteral("[splash] wasSignedInBefore=false")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("[splash] wasSignedIn flag is false — not waiting for auth-restore")));
    // Ten seconds is past the eight at which a waiting splash shows its button, so a hidden button
    // here means that no wait was begun.
    t.advance(base::Millis(10000));
    EXPECT_FALSE(state->showSignInButton());
    EXPECT_EQ(services->touches, 0);
}

TEST_F(SplashTest, AnAnonymousDesktopWaitingForPairingGoesToPairing) {
    signInAnonymously();
    // With the flag set and nobody signed in, the splash would wait; the anonymous user already
    // present sends it to pairing without the clock moving.
    services->wasSignedIn = true;
    auto state = startState();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("/mac-link")});
    EXPECT_EQ(services->notifications, 0);
    EXPECT_EQ(services->touches, 0);
}

TEST_F(SplashTest, ASignedInMemberGoesWhereTheirRecordSays) {
    const struct {
        AuthRouteFacts facts;
        const char* route;
    } cases[] = {
        {{false, true}, "/home"},
        {{false, false}, "/verification-pending"},
        {{true, true}, "/profile-setup"},
    };
    t.signIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        // The lists start afresh for each case while the counters run on, so the three cases add
        // up to three touches and three notification set-ups after the loop.
        chosen.clear();
        drained.clear();
        services->facts = c.facts;
        auto state = startState();
        EXPECT_EQ(chosen, QStringList{QString::fromLatin1(c.route)});
        EXPECT_EQ(drained, QList<bool>{true});
    }
    EXPECT_EQ(services->notifications, 3);
    EXPECT_EQ(services->touches, 3);
}

TEST_F(SplashTest, ASlowProfileSyncTakesTheOfflineRoadHome) {
    t.signIn();
    services->facts = {true, false};  // would be "/profile-setup" in time
    services->holdTouch = true;
    auto state = startState();
    // The limit is 1200 ms: nothing is chosen at 1199, and one more millisecond ends the wait.
    t.advance(base::Millis(1199));
    EXPECT_TRUE(chosen.isEmpty());
    t.advance(base::Millis(1));
    EXPECT_EQ(chosen, QStringList{QStringLiteral("/home")});
    EXPECT_EQ(drained, QList<bool>{true});
    EXPECT_TRUE(log.contains(QStringLiteral("[splash] offline boot — skipping profile sync (")));
    // Presence is tried once more in the background; the late first answer changes nothing.
    EXPECT_EQ(services->touches, 2);
    services->heldTouch.resolve(AuthRouteFacts{true, false});
    testing_support::pump();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("/home")});
}

TEST_F(SplashTest, AFailedProfileSyncAlsoGoesHome) {
    t.signIn();
    services->touchFailure = true;
    // These facts would lead to "/verification-pending", so arriving at "/home" shows that the
    // failure decided the route.
    services->facts = {false, false};
    auto state = startState();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("/home")});
    EXPECT_TRUE(log.contains(QStringLiteral("[splash] offline boot — skipping profile sync (")));
}

TEST_F(SplashTest, AStoredSignInRestoredLateIsWaitedFor) {
    services->wasSignedIn = true;
    services->facts = {false, false};
    auto state = startState();
    EXPECT_TRUE(log.contains(
        QStringLiteral("waiting for Firebase Auth to restore the persisted session (up to 90s)")));
    t.advance(base::Millis(5000));
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_FALSE(state->showSignInButton());
    // The clock stands at 5000 here, so it is the sign-in itself and not a timer that ends the
    // wait.
    const QString uid = t.signIn();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("/verification-pending")});
    EXPECT_TRUE(log.contains(QStringLiteral("[splash] auth-state restored uid=") + uid));
    // Once routed, the button never comes.
    t.advance(base::Millis(10000));
    EXPECT_FALSE(state->showSignInButton());
}

TEST_F(SplashTest, AStoredSignInThatNeverComesBackOffersTheButtonThenPairing) {
    services->wasSignedIn = true;
    auto state = startState();
    QSignalSpy button(state.get(), &SplashState::showSignInButtonChanged);
    t.advance(base::Millis(7999));
    EXPECT_FALSE(state->showSignInButton());
    t.advance(base::Millis(1));
    EXPECT_TRUE(state->showSignInButton());
    EXPECT_EQ(button.count(), 1);
    // 8000 ms have passed, so 81999 more bring the clock to 89999, one short of the 90-second
    // limit; the next step reaches it.
    t.advance(base::Millis(90000 - 8000 - 1));
    EXPECT_TRUE(chosen.isEmpty());
    t.advance(base::Millis(1));
    EXPECT_EQ(chosen, QStringList{QStringLiteral("/mac-link")});
    EXPECT_EQ(services->clears, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[splash] !! auth-restore TIMED OUT after 90s")));
}

TEST_F(SplashTest, TheButtonAbandonsTheWaitForPairing) {
    services->wasSignedIn = true;
    auto state = startState();
    t.advance(base::Millis(8000));
    // Called on the state directly; the page test further down reaches the same route by a click.
    // As after a time-out, the stored flag is cleared once.
    state->manualSignIn();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("/mac-link")});
    EXPECT_EQ(services->clears, 1);
    EXPECT_TRUE(log.contains(
        QStringLiteral("[splash] user tapped manual sign-in — abandoning auth-restore wait")));
    // The wait running on changes nothing when it ends.
    t.signIn();
    t.advance(base::Millis(90000));
    EXPECT_EQ(chosen, QStringList{QStringLiteral("/mac-link")});
}

TEST_F(SplashTest, AClosedSplashRoutesNobody) {
    services->wasSignedIn = true;
    auto state = startState();
    // Destroys the state while its wait is still pending. Then both events that could end the wait
    // follow: a sign-in and the full 90 seconds.
    state.reset();
    t.signIn();
    t.advance(base::Millis(90000));
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(SplashTest, ThePageGoesToTheChosenRouteAndThenHandsOnSharedFiles) {
    t.signIn();
    openNavigator();
    ASSERT_TRUE(waitForTop(QStringLiteral("/home")));
    // A depth of one means the splash was replaced, not left underneath where going back would
    // reach it.
    EXPECT_EQ(nav->depth(), 1);
    // The hand-over is waited for separately, because having "/home" on top does not prove that
    // the drain has run yet.
    ASSERT_TRUE(testing_support::waitUntil([&] { return services->drains == 1; }, 3000));
}

TEST_F(SplashTest, ThePageShowsTheSignInButtonAfterEightSeconds) {
    services->wasSignedIn = true;
    openNavigator();
    auto* splash = qobject_cast<SplashScreen*>(topPage());
    ASSERT_NE(splash, nullptr);
    EXPECT_FALSE(splash->signInButton()->isVisible());
    t.advance(base::Millis(8000));
    EXPECT_TRUE(splash->signInButton()->isVisible());
    splash->signInButton()->click();
    settle();
    EXPECT_EQ(topPattern(), QStringLiteral("/mac-link"));
    EXPECT_EQ(topScreen(), QStringLiteral("MacLinkScreen"));
}

}  // namespace
