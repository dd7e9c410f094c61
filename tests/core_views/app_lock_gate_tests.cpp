/*
 * Drives the app lock gate around a small content widget, with fake device authentication, a fake
 * lifecycle and a test clock, and checks when it locks, when it prompts and what input reaches the
 * content. A test stores the switch and the fake's answers first, then build() shows the gate, and
 * time passes through background() or direct lifecycle steps. While hold is set, a prompt stays
 * open until release() answers it; without hold it is answered by itself, so tests wait for the
 * lock state to change.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "core/preferences/app_prefs.h"
#include "core/views/app_lock_gate.h"
#include "core/views/app_lock_state.h"
#include "core_views/views_fixture.h"
#include "platform/platform_errors.h"
#include "testing/wait.h"

using namespace std::chrono_literals;
using platform::LifecycleState;
using testing_support::await;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

// The window's content as far as the gate is concerned: a field and a button.
struct Content {
    // Starts without a parent and is handed to the gate in build(). The field and the button are
    // children of root, so they are deleted with it.
    QWidget* root = new QWidget;
    QLineEdit* field = new QLineEdit(root);
    QPushButton* button = new QPushButton(QStringLiteral("Send"), root);
    int clicks = 0;

    Content() {
        auto* layout = new QVBoxLayout(root);
        layout->addWidget(field);
        layout->addWidget(button);
        // The lambda writes to this very Content, so the struct must stay at its address; a copy
        // would leave the count in the original. With root as context the connection ends when
        // root does.
        QObject::connect(button, &QPushButton::clicked, root, [this] { ++clicks; });
    }
};

class AppLockGateTest : public ::testing::Test {
protected:
    // The preferences have to be loaded before enable() writes to them. Support for a fingerprint
    // is only the default here, and a test that needs other answers sets them before build().
    void SetUp() override {
        await(AppPrefs::instance().init());
        auth().setSupport(true, true, {platform::BiometricKind::fingerprint});
    }

    void enable(bool on) { await(AppPrefs::instance().setAppLockEnabled(on)); }
    platform::FakeDeviceAuth& auth() { return *t.platform().deviceAuth; }
    platform::FakeAppLifecycle& lifecycle() { return *t.platform().lifecycle; }

    AppLockGate& build() {
        gate = std::make_unique<AppLockGate>(content.root);
        gate->resize(640, 480);
        gate->show();
        pump();
        return *gate;
    }
    // Away for `away`, then back in the foreground.
    void background(base::Millis away, LifecycleState leaving = LifecycleState::paused) {
        // The clock moves only while the leaving state holds, so `away` is exactly the time spent
        // in the background. The app passes through inactive on the way out and on the way back.
        lifecycle().setState(LifecycleState::inactive);
        lifecycle().setState(leaving);
        t.advance(away);
        lifecycle().setState(LifecycleState::inactive);
        lifecycle().setState(LifecycleState::resumed);
        pump();
    }

    // Members are destroyed from the bottom up: the gate goes first, while the environment with
    // its fakes still exists. Keep the gate last.
    views_testing::NoMotion noMotion;
    testing_support::TestEnvironment t;
    Content content;
    std::unique_ptr<AppLockGate> gate;
};

TEST_F(AppLockGateTest, StartsLockedAndTheFirstFrameOpensThePrompt) {
    enable(true);
    // Set before build(), or the first prompt could be answered before the locked state is looked
    // at.
    auth().setHold(true);
    AppLockGate& g = build();
    EXPECT_TRUE(g.isLocked());
    EXPECT_TRUE(g.cover()->isVisible());
    // An assertion that stops the test, because the next step takes the first request and an empty
    // list has none.
    ASSERT_TRUE(waitUntil([&] { return auth().openPrompts() == 1; }));
    const platform::AuthRequest& request = auth().requests().first();
    EXPECT_EQ(request.reason, QStringLiteral("Unlock Zelqo"));
    EXPECT_FALSE(request.biometricOnly);
    EXPECT_TRUE(request.sensitiveTransaction);
    EXPECT_TRUE(request.persistAcrossFocus);

    // "Unlock" while the prompt is open opens no second one.
    QTest::mouseClick(g.unlockButton(), Qt::LeftButton);
    pump();
    EXPECT_EQ(auth().requests().size(), 1);

    auth().release(true);
    pump();
    EXPECT_FALSE(g.isLocked());
    EXPECT_FALSE(g.cover()->isVisible());
    EXPECT_TRUE(content.root->isEnabled());
}

TEST_F(AppLockGateTest, LocksAfterAMinuteInTheBackgroundAndTakesNoInputUntilUnlocked) {
    enable(true);
    AppLockGate& g = build();
    ASSERT_TRUE(waitUntil([&] { return !g.isLocked(); }));  // the prompt at start answered yes
    content.field->setFocus();

    // 59 s is one second short of the limit and 60 s lies exactly on it, so the two calls pin the
    // limit as inclusive. The second absence leaves through hidden, which must count like paused.
    background(59s);
    EXPECT_FALSE(g.isLocked());
    // From here on the prompt stays open, so the gate is still locked while input is tried below.
    auth().setHold(true);
    background(60s, LifecycleState::hidden);
    EXPECT_TRUE(g.isLocked());
    ASSERT_TRUE(waitUntil([&] { return auth().openPrompts() == 1; }));
    // QTest sends the keys and the click straight to the content, past the cover. They are refused
    // only because the content itself is disabled.
    QTest::keyClicks(content.field, QStringLiteral("secret"));
    QTest::mouseClick(content.button, Qt::LeftButton);
    EXPECT_TRUE(content.field->text().isEmpty());
    EXPECT_EQ(content.clicks, 0);
    EXPECT_FALSE(content.root->isEnabled());

    // A cancelled prompt leaves the cover; "Unlock" asks again.
    auth().release(false);
    pump();
    EXPECT_TRUE(g.isLocked());
    // Hold goes off before the click, so that the new prompt is answered without a release().
    auth().setHold(false);
    QTest::mouseClick(g.unlockButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !g.isLocked(); }));
    // Qt takes the focus from a field that gets disabled, so this holds only if the gate gives it
    // back on unlocking.
    EXPECT_TRUE(content.field->hasFocus());  // back where the member was typing
    QTest::keyClicks(content.field, QStringLiteral("ok"));
    QTest::mouseClick(content.button, Qt::LeftButton);
    EXPECT_EQ(content.field->text(), QStringLiteral("ok"));
    EXPECT_EQ(content.clicks, 1);
}

TEST_F(AppLockGateTest, AResumeWithoutTimeInTheBackgroundNeverLocks) {
    enable(true);
    AppLockGate& g = build();
    ASSERT_TRUE(waitUntil([&] { return !g.isLocked(); }));
    // The app is inactive but never paused or hidden. Five minutes are far beyond the 60 s limit,
    // so only the kind of state can keep the gate open.
    lifecycle().setState(LifecycleState::inactive);
    t.advance(5min);
    lifecycle().setState(LifecycleState::resumed);
    pump();
    EXPECT_FALSE(g.isLocked());
}

TEST_F(AppLockGateTest, WithTheSwitchOffNothingLocksOrIsRemembered) {
    enable(false);
    AppLockGate& g = build();
    EXPECT_FALSE(g.isLocked());
    // Set directly and not through background(), which would be back in the foreground before
    // backgroundSince() could be read.
    lifecycle().setState(LifecycleState::paused);
    EXPECT_FALSE(g.state().backgroundSince().has_value());
    t.advance(10min);
    enable(true);  // switched on while away: not at once, and the absence does not count
    lifecycle().setState(LifecycleState::resumed);
    pump();
    EXPECT_FALSE(g.isLocked());
    EXPECT_TRUE(auth().requests().isEmpty());
}

// Where the unlock cannot be checked (PAM cannot start), a lock that is on does not open
// silently: its cover says why, and the member goes on with "Continue".
TEST_F(AppLockGateTest, WhereTheComputerCannotCheckTheUnlockTheCoverSaysSo) {
    auth().setSupport(false, false, {});
    enable(true);
    AppLockGate& g = build();
    pump();
    EXPECT_TRUE(g.isLocked());
    EXPECT_TRUE(g.cover()->isVisible());
    EXPECT_TRUE(g.state().isUnavailable());
    EXPECT_TRUE(g.coverText().startsWith(QStringLiteral("App lock is on, but this computer can't")))
        << g.coverText().toStdString();
    EXPECT_EQ(g.unlockButton()->text(), QStringLiteral("Continue"));
    EXPECT_TRUE(auth().requests().isEmpty());
    // "Continue" opens the gate by itself: the list of requests is empty before the click and
    // still empty after it.
    QTest::mouseClick(g.unlockButton(), Qt::LeftButton);
    pump();
    EXPECT_FALSE(g.isLocked());
    EXPECT_TRUE(content.root->isEnabled());
    EXPECT_TRUE(auth().requests().isEmpty());

    // A prompt that finds the method gone says so the same way.
    auth().setSupport(true, true, {});
    // Support is reported again so that the gate gets as far as asking, and the failure comes from
    // the prompt itself. It has to count as unavailable and not as a refusal, which would leave
    // "Unlock" on the button.
    auth().setAuthFailure(
        std::make_exception_ptr(platform::UnsupportedError(QStringLiteral("gone"))));
    background(5min);
    ASSERT_TRUE(waitUntil([&] { return g.state().isUnavailable(); }));
    EXPECT_TRUE(g.isLocked());
    EXPECT_EQ(g.unlockButton()->text(), QStringLiteral("Continue"));
}

// While the unlock is asked and checked, the cover says so and its button waits.
TEST_F(AppLockGateTest, TheCoverShowsTheCheckWhileItRuns) {
    enable(true);
    auth().setHold(true);
    AppLockGate& g = build();
    ASSERT_TRUE(waitUntil([&] { return auth().openPrompts() == 1; }));
    EXPECT_EQ(g.coverText(), QStringLiteral("Checking…"));
    EXPECT_FALSE(g.unlockButton()->isEnabled());
    // A refusal ends the check but not the lock: the text turns into the request for the pin and
    // the button can be pressed again.
    auth().release(false);
    pump();
    EXPECT_TRUE(g.isLocked());
    EXPECT_EQ(g.coverText(), QStringLiteral("Enter your device pin / passcode to continue."));
    EXPECT_TRUE(g.unlockButton()->isEnabled());
}

}  // namespace
