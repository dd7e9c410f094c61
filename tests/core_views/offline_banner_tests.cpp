/*
 * Checks when the offline banner shows its strip and what the strip says, by changing a fake
 * network monitor and, in one test, a fake link to the server. What has to be true at the start is
 * set before build(), which creates and shows the banner; later changes are followed by pump() so
 * that the banner can react. The server link is optional, and the other tests run without
 * providing one.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>

#include "backend/connection_status.h"
#include "core/views/offline_banner.h"
#include "core/views/offline_banner_state.h"
#include "core_views/views_fixture.h"
#include "platform/platform_errors.h"
#include "testing/wait.h"

using platform::ConnectionKind;
using testing_support::pump;

namespace {

// The program's link to its backend's server, which a test loses and finds again.
class FakeServerLink final : public backend::ConnectionStatus {
public:
    bool isConnected() const override { return up_; }
    base::Stream<bool> connectedChanges() override {
        // Each subscriber gets the present value at once and later values through set(). The
        // function captures this link, so the link must outlive the stream.
        return base::Stream<bool>(
            [this](base::Stream<bool>::DataFn onData, base::Stream<bool>::ErrorFn) {
                listeners_.append(onData);
                onData(up_);
                return base::Subscription();
            });
    }
    void set(bool up) {
        up_ = up;
        // Listeners are called even if the value is the same as before; the outage test relies on
        // that to send a repeated loss. The const view keeps the loop from detaching the list.
        for (const auto& l : std::as_const(listeners_)) l(up);
    }

private:
    bool up_ = true;
    QList<base::Stream<bool>::DataFn> listeners_;
};

class OfflineBannerTest : public ::testing::Test {
protected:
    OfflineBanner& build() {
        banner = std::make_unique<OfflineBanner>(new QLabel(QStringLiteral("Chats")));
        banner->resize(480, 320);
        banner->show();
        pump();
        return *banner;
    }
    platform::FakeConnectivity& net() { return *t.platform().connectivity; }

    // The banner is declared last and so destroyed first, while the environment it listens to
    // still exists.
    views_testing::NoMotion noMotion;
    testing_support::TestEnvironment t;
    std::unique_ptr<OfflineBanner> banner;
};

TEST_F(OfflineBannerTest, TheStripFollowsTheConnection) {
    OfflineBanner& b = build();
    EXPECT_FALSE(b.isOffline());
    EXPECT_FALSE(b.strip()->isVisible());
    EXPECT_EQ(b.child()->geometry().top(), 0);

    net().set({ConnectionKind::none});
    pump();
    EXPECT_TRUE(b.isOffline());
    EXPECT_TRUE(b.strip()->isVisible());
    EXPECT_EQ(b.strip()->height(), OfflineBanner::kStripHeight);
    EXPECT_EQ(b.strip()->accessibleName(),
              QStringLiteral("No internet — messages will retry when online"));
    // The strip pushes the child down by its own height instead of covering it, and the child
    // returns to 0 when the strip goes.
    EXPECT_EQ(b.child()->geometry().top(), OfflineBanner::kStripHeight);

    net().set({ConnectionKind::ethernet});
    pump();
    EXPECT_FALSE(b.isOffline());
    EXPECT_FALSE(b.strip()->isVisible());
    EXPECT_EQ(b.child()->geometry().top(), 0);
}

TEST_F(OfflineBannerTest, StartingOfflineShowsTheStripAtOnce) {
    // Set before build(), so the strip must come from the first reading and not from a change.
    net().set({});  // no kind at all is no connection
    OfflineBanner& b = build();
    EXPECT_TRUE(b.isOffline());
    EXPECT_TRUE(b.strip()->isVisible());
}

TEST_F(OfflineBannerTest, AChangeBetweenTwoConnectionsChangesNothing) {
    OfflineBanner& b = build();
    // Attached after build(), so signals from the start are not counted. Each of the three sets
    // below has at least one connection, so the state stays online throughout.
    QSignalSpy changes(&b.state(), &OfflineBannerState::onlineChanged);
    net().set({ConnectionKind::wifi});
    net().set({ConnectionKind::ethernet});
    net().set({ConnectionKind::wifi, ConnectionKind::mobile});
    pump();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(b.strip()->isVisible());
}

TEST_F(OfflineBannerTest, WithoutAMonitorTheStripNeverShows) {
    // The failure is in place before the banner first checks. The later loss of the network must
    // then have no effect.
    net().setCheckFailure(
        std::make_exception_ptr(platform::UnsupportedError(QStringLiteral("no monitor"))));
    OfflineBanner& b = build();
    net().set({ConnectionKind::none});
    pump();
    EXPECT_FALSE(b.isOffline());
    EXPECT_FALSE(b.strip()->isVisible());
}

TEST_F(OfflineBannerTest, ALostServerShowsReconnectingOnceUntilItIsBack) {
    auto link = std::make_shared<FakeServerLink>();
    // Provided before build(), so that the banner finds the link while it is being set up. The
    // test keeps its own pointer to change it later.
    t.env().provide<backend::ConnectionStatus>(link);
    OfflineBanner& b = build();
    QSignalSpy changes(&b.state(), &OfflineBannerState::onlineChanged);
    EXPECT_FALSE(b.strip()->isVisible());

    link->set(false);
    link->set(false);  // another attempt of the same outage
    pump();
    EXPECT_TRUE(b.strip()->isVisible());
    EXPECT_EQ(b.strip()->accessibleName(), QStringLiteral("Reconnecting…"));
    // Two reports of a loss make one change, because the second finds the state already offline.
    EXPECT_EQ(changes.count(), 1);

    // No network at all says so, whatever the server.
    net().set({ConnectionKind::none});
    pump();
    EXPECT_EQ(b.strip()->accessibleName(),
              QStringLiteral("No internet — messages will retry when online"));
    // Both have to be back: the network returns while the server still counts as lost, and only
    // set(true) completes the recovery.
    net().set({ConnectionKind::wifi});
    link->set(true);
    pump();
    EXPECT_FALSE(b.isOffline());
    EXPECT_FALSE(b.strip()->isVisible());
}

}  // namespace
