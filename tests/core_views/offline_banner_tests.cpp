#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>

#include "core/views/offline_banner.h"
#include "core/views/offline_banner_state.h"
#include "core_views/views_fixture.h"
#include "platform/platform_errors.h"
#include "testing/wait.h"

using platform::ConnectionKind;
using testing_support::pump;

namespace {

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
    EXPECT_EQ(b.child()->geometry().top(), OfflineBanner::kStripHeight);

    net().set({ConnectionKind::ethernet});
    pump();
    EXPECT_FALSE(b.isOffline());
    EXPECT_FALSE(b.strip()->isVisible());
    EXPECT_EQ(b.child()->geometry().top(), 0);
}

TEST_F(OfflineBannerTest, StartingOfflineShowsTheStripAtOnce) {
    net().set({});  // no kind at all is no connection
    OfflineBanner& b = build();
    EXPECT_TRUE(b.isOffline());
    EXPECT_TRUE(b.strip()->isVisible());
}

TEST_F(OfflineBannerTest, AChangeBetweenTwoConnectionsChangesNothing) {
    OfflineBanner& b = build();
    QSignalSpy changes(&b.state(), &OfflineBannerState::onlineChanged);
    net().set({ConnectionKind::wifi});
    net().set({ConnectionKind::ethernet});
    net().set({ConnectionKind::wifi, ConnectionKind::mobile});
    pump();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(b.strip()->isVisible());
}

TEST_F(OfflineBannerTest, WithoutAMonitorTheStripNeverShows) {
    net().setCheckFailure(
        std::make_exception_ptr(platform::UnsupportedError(QStringLiteral("no monitor"))));
    OfflineBanner& b = build();
    net().set({ConnectionKind::none});
    pump();
    EXPECT_FALSE(b.isOffline());
    EXPECT_FALSE(b.strip()->isVisible());
}

}  // namespace
