#include <gtest/gtest.h>

#include "core/calls/callkit_service.h"
#include "platform/call_screen.h"
#include "platform/platform_errors.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using testing_support::await;

namespace {

// A call screen whose removal of some entries fails.
class FlakyCallScreen final : public platform::CallScreen {
public:
    QCoro::Task<bool> isSupported() override { co_return true; }
    QCoro::Task<QString> showIncoming(platform::IncomingCallEntry) override { co_return QString(); }
    QCoro::Task<> end(QString entryId) override {
        asked.append(entryId);
        if (failing.contains(entryId))
            throw platform::UnavailableError(QStringLiteral("notification server gone"));
        co_return;
    }
    [[nodiscard]] base::Stream<platform::CallScreenAction> actions() const override { return {}; }

    QStringList failing;
    QStringList asked;
};

TEST(CallkitService, WithNoEntriesEndingACallDoesNothing) {
    testing_support::TestEnvironment t;
    await(CallkitService::instance().endByCallId(QStringLiteral("call-1")));
    EXPECT_TRUE(t.platform().callScreen->ended().isEmpty());
    await(callkitFcmBackgroundHandler({{QStringLiteral("kind"), QStringLiteral("incoming_call")}}));
}

TEST(CallkitService, EndsEveryEntryOfTheCallAndForgetsThemEvenWhenEndingFails) {
    testing_support::TestEnvironment t;
    auto screen = std::make_shared<FlakyCallScreen>();
    screen->failing = {QStringLiteral("e2")};
    t.env().provide<platform::CallScreen>(screen);
    CallkitService& callkit = CallkitService::instance();
    callkit.registerEntry(QStringLiteral("e1"), QStringLiteral("call-1"));
    callkit.registerEntry(QStringLiteral("e2"), QStringLiteral("call-1"));
    callkit.registerEntry(QStringLiteral("e3"), QStringLiteral("call-2"));

    await(callkit.endByCallId(QStringLiteral("call-1")));
    EXPECT_EQ(screen->asked, (QStringList{QStringLiteral("e1"), QStringLiteral("e2")}));
    EXPECT_EQ(callkit.entryCount(), 1);

    await(callkit.endByCallId(QStringLiteral("call-1")));
    EXPECT_EQ(screen->asked.size(), 2);
    await(callkit.endByCallId(QStringLiteral("call-2")));
    EXPECT_EQ(callkit.entryCount(), 0);
}

}  // namespace
