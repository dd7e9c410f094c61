/*
 * Checks the token clean-up at sign-out, the set-up step on a desktop without push, the log of
 * background messages and the battery check at startup. The fixture signs a user in and stores a
 * document named after the push token below that user. Clean-up tests swap in a backend that
 * forwards everything but messaging, so the service meets a scripted push client while its deletes
 * still land in the same store. The services take their backend from the environment in scope, so
 * a scope is opened before they are called.
 */
#include <gtest/gtest.h>

#include "backend/backend.h"
#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "backend/messaging.h"
#include "base/log.h"
#include "core/notifications/battery_optimization_service.h"
#include "core/notifications/notifications_service.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using backend::Fields;
using testing_support::await;
using testing_support::TestEnvironment;

namespace {

// Push messaging as a platform that has it would answer.
class FakePush final : public backend::Messaging {
public:
    [[nodiscard]] bool isSupported() const override { return true; }
    QCoro::Task<QString> getToken() override {
        // Thrown inside the coroutine, so the error reaches the service when it awaits the task,
        // not at the call.
        if (failGet)
            throw backend::BackendError(QStringLiteral("unavailable"),
                                        QStringLiteral("[unavailable] offline"));
        co_return token;
    }
    QCoro::Task<> deleteToken() override {
        ++deletes;
        co_return;
    }

    QString token;
    bool failGet = false;
    // Counted over the whole fixture. The zero at the end of the failure test therefore covers all
    // three of its clean-ups.
    int deletes = 0;
};

// The embedded backend with the fake push client in place of the desktop's.
class BackendWithPush final : public backend::Backend {
public:
    BackendWithPush(backend::Backend& inner, backend::Messaging& push)
        : inner_(inner), push_(push) {}
    backend::Firestore& firestore() override { return inner_.firestore(); }
    backend::Auth& auth() override { return inner_.auth(); }
    backend::Storage& storage() override { return inner_.storage(); }
    backend::Functions& functions() override { return inner_.functions(); }
    backend::Messaging& messaging() override { return push_; }

private:
    // Both references are borrowed. The test environment and the fixture own the objects, which
    // must outlive this wrapper.
    backend::Backend& inner_;
    backend::Messaging& push_;
};

class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        uid = t.signIn();
        const Fields token{{QStringLiteral("platform"), QStringLiteral("android")}};
        auto scope = t.scope();
        await(t.admin()
                  .doc(QStringLiteral("users/") + uid + QStringLiteral("/push_tokens/tok-1"))
                  .set(token));
    }
    // Reads through the admin store, so the answer does not depend on who is signed in; one test
    // asks after signing out.
    bool tokenDocExists(const QString& id) {
        auto scope = t.scope();
        return await(t.admin()
                         .doc(QStringLiteral("users/") + uid + QStringLiteral("/push_tokens/") + id)
                         .get())
            .exists();
    }
    // Runs the clean-up in an environment whose backend has the fake push client.
    void clearWithPush() {
        base::Environment withPush;
        // Declared after the environment, so it ends before the environment is destroyed.
        base::Environment::Scope scope(withPush);
        withPush.provide<backend::Backend>(std::make_shared<BackendWithPush>(t.backend(), push));
        await(NotificationsService::instance().clearForSignedOutUser());
    }

    TestEnvironment t;
    FakePush push;
    QString uid;
};

TEST_F(NotificationsTest, SetUpOnlySaysThatTheDesktopHasNoPush) {
    base::LogCapture log;
    auto scope = t.scope();
    await(NotificationsService::instance().initForSignedInUser());
    EXPECT_TRUE(
        log.contains(QStringLiteral("[fcm] push unsupported on this desktop OS — skipping setup")));
    t.signOut();
    // Counted after signing out, so lines from the sign-out itself do not matter. Without a user
    // the set-up must return before it logs the notice.
    const qsizetype lines = log.lines().size();
    await(NotificationsService::instance().initForSignedInUser());
    EXPECT_EQ(log.lines().size(), lines);
}

TEST_F(NotificationsTest, SignOutCleanUpRemovesThisDevicesToken) {
    {
        // The desktop's own client has no token: nothing is removed and nothing fails.
        auto scope = t.scope();
        EXPECT_NO_THROW(await(NotificationsService::instance().clearForSignedOutUser()));
        EXPECT_TRUE(tokenDocExists(QStringLiteral("tok-1")));
    }
    // The token is also the document's id, so this value makes the clean-up delete
    // push_tokens/tok-1.
    push.token = QStringLiteral("tok-1");
    clearWithPush();
    EXPECT_FALSE(tokenDocExists(QStringLiteral("tok-1")));
    EXPECT_EQ(push.deletes, 1);
}

TEST_F(NotificationsTest, SignOutCleanUpEndsSilentlyOnEveryFailure) {
    push.failGet = true;
    EXPECT_NO_THROW(clearWithPush());
    // With no token known, the clean-up stops before deleteToken.
    EXPECT_EQ(push.deletes, 0);

    // A token that cannot name a document touches nothing.
    push.failGet = false;
    push.token = QStringLiteral("../tok-1");
    EXPECT_NO_THROW(clearWithPush());
    EXPECT_TRUE(tokenDocExists(QStringLiteral("tok-1")));

    // Signed out: not even the token is asked for.
    push.token = QStringLiteral("tok-1");
    // The token is a good one again, so only the missing user can keep the document in place.
    t.signOut();
    clearWithPush();
    EXPECT_TRUE(tokenDocExists(QStringLiteral("tok-1")));
    EXPECT_EQ(push.deletes, 0);
}

TEST_F(NotificationsTest, TheBatteryCheckCompletesAtOnceAndLogsNothing) {
    base::LogCapture log;
    auto scope = t.scope();
    // The task is kept so that its state can be read before await gets a chance to run anything.
    QCoro::Task<> check = BatteryOptimizationService::instance().checkOnStartup();
    EXPECT_TRUE(check.isReady());  // the splash does not wait for it, and nothing is pending
    await(std::move(check));
    EXPECT_TRUE(log.lines().isEmpty());
}

// Nobody is signed in here. The log line is built from the message id and the "kind" entry alone.
TEST(NotificationsBackground, LogsTheMessageAndItsKind) {
    TestEnvironment t;
    base::LogCapture log;
    auto scope = t.scope();
    const QMap<QString, QString> call{{QStringLiteral("kind"), QStringLiteral("incoming_call")},
                                      {QStringLiteral("callId"), QStringLiteral("c1")}};
    await(NotificationsService::backgroundHandler(QStringLiteral("m-1"), call));
    await(NotificationsService::backgroundHandler(
        QStringLiteral("m-2"), {{QStringLiteral("kind"), QStringLiteral("chat")}}));
    EXPECT_TRUE(log.contains(QStringLiteral("[fcm bg] m-1 incoming_call")));
    EXPECT_TRUE(log.contains(QStringLiteral("[fcm bg] m-2 chat")));
}

}  // namespace
