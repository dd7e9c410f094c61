/*
 * Tests unlocking with the account password against PAM rules written by the tests themselves, so
 * each outcome follows from known rules and no real password is needed. The fixture puts the
 * service files into a temporary folder, and a configuration names one service and that folder.
 * The password check asks PAM directly, while the device unlock puts a prompt in front of it and
 * repeats the question after a refusal.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/desktop_device_auth.h"
#include "platform/pam_password_check.h"
#include "platform/platform_errors.h"
#include "testing/wait.h"

namespace {

// A PAM folder of the test's own with one service that always passes and one that never does.
class PamTest : public ::testing::Test {
protected:
    PamTest() {
        write(QStringLiteral("zelqo-permit"),
              "auth required pam_permit.so\naccount required pam_permit.so\n");
        write(QStringLiteral("zelqo-deny"),
              "auth required pam_deny.so\naccount required pam_permit.so\n");
        // Here the password step passes and the account step refuses, which tells whether the
        // second step is consulted at all.
        write(QStringLiteral("zelqo-locked"),
              "auth required pam_permit.so\naccount required pam_deny.so\n");
    }
    // Also keeps the check on open() out of the constructor: ASSERT_TRUE returns from the function
    // it is in, which a constructor does not allow.
    void write(const QString& service, const char* rules) {
        QFile f(dir.filePath(service));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(rules);
    }
    platform::PamConfig config(const char* service) const {
        return platform::PamConfig{QString::fromLatin1(service), dir.path()};
    }

    QTemporaryDir dir;
    const QString user = platform::PamPasswordCheck::currentUser();
};

TEST_F(PamTest, VerifiesThroughTheConfiguredServiceOnly) {
    ASSERT_FALSE(user.isEmpty());
    EXPECT_TRUE(platform::PamPasswordCheck(config("zelqo-permit")).available(user));
    EXPECT_TRUE(platform::PamPasswordCheck(config("zelqo-permit"))
                    .verify(user, QStringLiteral("anything")));
    EXPECT_FALSE(
        platform::PamPasswordCheck(config("zelqo-deny")).verify(user, QStringLiteral("anything")));
    // Authenticated but the account checks refuse: no unlock.
    EXPECT_FALSE(platform::PamPasswordCheck(config("zelqo-locked"))
                     .verify(user, QStringLiteral("anything")));
    // Without a user name there is nobody to check, even if the service would accept anyone.
    EXPECT_FALSE(platform::PamPasswordCheck(config("zelqo-permit")).available(QString()));
}

TEST_F(PamTest, DesktopUnlockAsksAgainAfterARefusedPasswordAndStopsAtTheLimit) {
    struct Case {
        const char* service;
        int cancelAfter;  // prompts answered before "Cancel"
        bool expected;
        int prompts;
    };
    // An answer limit of 99 is never reached, so PAM decides. Denied with one answer: the first
    // password is refused, the second prompt is cancelled, so two prompts. Permitted with none:
    // the first prompt is cancelled, and the unlock fails although the service would have passed.
    const Case cases[] = {
        {"zelqo-permit", 99, true, 1},
        {"zelqo-deny", 99, false, platform::DesktopDeviceAuth::kAttempts},
        {"zelqo-deny", 1, false, 2},
        {"zelqo-permit", 0, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.service) + " cancel after " + std::to_string(c.cancelAfter));
        // Shared, because the prompt is copied into the authenticator and this test still has to
        // read the list.
        auto asked = std::make_shared<QList<bool>>();
        const int cancelAfter = c.cancelAfter;
        platform::PasswordPrompt prompt =
            [asked, cancelAfter](QString, bool retry) -> QCoro::Task<std::optional<QString>> {
            asked->append(retry);
            // The current prompt is already counted. With cancelAfter 1 the first call compares 1
            // > 1 and answers, the second 2 > 1 and cancels.
            if (asked->size() > cancelAfter)
                return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
            // The inner coroutine captures nothing on purpose: its lambda object is gone once this
            // statement ends, and a capture read after that would dangle.
            return []() -> QCoro::Task<std::optional<QString>> {
                co_return QStringLiteral("secret");
            }();
        };
        platform::DesktopDeviceAuth auth(config(c.service), prompt, user);
        EXPECT_TRUE(testing_support::await(auth.isDeviceSupported()));
        EXPECT_FALSE(testing_support::await(auth.canCheckBiometrics()));
        platform::AuthRequest request;
        request.reason = QStringLiteral("Unlock Zelqo");
        EXPECT_EQ(testing_support::await(auth.authenticate(request)), c.expected);
        EXPECT_EQ(asked->size(), c.prompts);
        if (!asked->isEmpty()) {
            // The flag must be false on the first prompt and true on the second, so the user is
            // told of a refusal only after there was one.
            EXPECT_FALSE(asked->first());
        }
        if (asked->size() > 1) {
            EXPECT_TRUE(asked->at(1));
        }
    }
}

TEST_F(PamTest, WithoutAPromptTheComputerOffersNoUnlock) {
    // The service itself would pass, so the missing prompt is the sole reason for the refusal.
    // Authenticating then throws instead of returning false, which would look like a wrong
    // password.
    platform::DesktopDeviceAuth auth(config("zelqo-permit"), {}, user);
    EXPECT_FALSE(testing_support::await(auth.isDeviceSupported()));
    EXPECT_THROW(testing_support::await(auth.authenticate({})), platform::UnsupportedError);
}

}  // namespace
