/*
 * Checks the way files shared from other apps take to the screen that picks a recipient. Items
 * arrive as a launch payload, read by init and held until drainPending, or later through a live
 * stream. Either way they become IncomingShareFile entries and are pushed in one list once a
 * member is signed in, a navigator exists and the splash is gone. The waiting runs on the test
 * clock, so a test has to advance it before a delayed push can happen.
 */
#include <gtest/gtest.h>

#include "backend/auth.h"
#include "backend/local/local_backend.h"
#include "base/log.h"
#include "core/sharing/incoming_share_service.h"
#include "core/sharing/share_navigator.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using platform::SharedItem;
using testing_support::await;
using testing_support::pump;

namespace {

// The router as the share intake sees it: a location and the share targets pushed.
class FakeShareNavigator final : public ShareNavigator {
public:
    // No value stands for a router whose location cannot be read, which the service treats
    // differently from the splash at "/".
    [[nodiscard]] std::optional<QString> currentPath() const override { return path; }
    void pushShareTarget(QList<IncomingShareFile> files) override { pushed.append(files); }

    // Tests assign this directly to move the router. It starts on a page where files may be pushed
    // straight away.
    std::optional<QString> path = QStringLiteral("/home");
    // One inner list for each push, so a test can tell two files in one push from two pushes.
    QList<QList<IncomingShareFile>> pushed;
};

// Without a MIME type the item carries no value, not an empty string.
SharedItem item(const char* path, std::optional<const char*> mime = std::nullopt) {
    return SharedItem{QString::fromUtf8(path),
                      mime ? std::optional<QString>(QString::fromLatin1(*mime)) : std::nullopt};
}

class ShareIntakeTest : public ::testing::Test {
protected:
    // Registered under the interface type, the one the service asks for. The fixture keeps its own
    // pointer, so it can read the pushes and change the path later.
    void SetUp() override { t.env().provide<ShareNavigator>(navigator); }
    IncomingShareService& service() { return IncomingShareService::instance(); }
    // Running the pending events here means an undelayed push has happened by the time this
    // returns.
    void share(const QList<SharedItem>& items) {
        t.platform().shareIntake->share(items);
        pump();
    }

    testing_support::TestEnvironment t;
    std::shared_ptr<FakeShareNavigator> navigator = std::make_shared<FakeShareNavigator>();
};

TEST_F(ShareIntakeTest, SharedItemsBecomeIncomingFiles) {
    t.signIn();
    await(service().init());
    share({
        item("file:///home/asha/Scans/CT%20head.dcm", "application/dicom"),
        item("/home/asha/report.pdf", "application/pdf"),
        item("/home/asha/exports/"),
        item(""),
        item("/"),
        item("file://"),
        item("relative/notes.txt", "text/plain"),
        item("/home/asha/.."),
    });
    ASSERT_EQ(navigator->pushed.size(), 1);
    const QList<IncomingShareFile> expected{
        {QStringLiteral("/home/asha/Scans/CT head.dcm"), QStringLiteral("CT head.dcm"),
         QStringLiteral("application/dicom")},
        {QStringLiteral("/home/asha/report.pdf"), QStringLiteral("report.pdf"),
         QStringLiteral("application/pdf")},
        {QStringLiteral("/home/asha/exports/"), QStringLiteral("exports"), std::nullopt},
        {QStringLiteral("/"), QStringLiteral("shared"), std::nullopt},
        {QStringLiteral("relative/notes.txt"), QStringLiteral("notes.txt"),
         QStringLiteral("text/plain")},
        {QStringLiteral("/home/asha/.."), QStringLiteral("shared"), std::nullopt},
    };
    EXPECT_EQ(navigator->pushed.first(), expected);
}

TEST_F(ShareIntakeTest, EmptyListsAndListsWithoutPathsOpenNothing) {
    t.signIn();
    await(service().init());
    share({});
    // The list is not empty, but nothing in it has a path. It must not lead to a push with zero
    // files.
    share({item(""), item("file://")});
    EXPECT_TRUE(navigator->pushed.isEmpty());
}

TEST_F(ShareIntakeTest, ColdStartFilesWaitForDrainPendingAndGoOnce) {
    // The launch payload has to be in place before init, which is what reads it.
    t.platform().shareIntake->setInitialItems({item("/tmp/a.pdf", "application/pdf")});
    base::LogCapture logs;
    await(service().init());
    EXPECT_TRUE(logs.contains(QStringLiteral("[share] cold-start payload queued: 1 item(s)")));
    EXPECT_TRUE(navigator->pushed.isEmpty());

    t.signIn();
    // The task is kept and not awaited yet, because it waits for 60 ms of test time. Awaiting it
    // before the clock moves would leave it waiting. At 59 ms nothing has been pushed; one more
    // millisecond releases the files.
    auto drained = service().drainPending();
    t.advance(base::Millis(59));
    EXPECT_TRUE(navigator->pushed.isEmpty());
    t.advance(base::Millis(1));
    await(std::move(drained));
    ASSERT_EQ(navigator->pushed.size(), 1);
    EXPECT_EQ(navigator->pushed.first().first().name, QStringLiteral("a.pdf"));

    // The queue is empty now, so this finishes without the clock moving, and the later advance
    // shows that no second push was merely delayed.
    await(service().drainPending());
    t.advance(base::Millis(100));
    EXPECT_EQ(navigator->pushed.size(), 1);
}

TEST_F(ShareIntakeTest, OnlyARepeatOfTheColdStartFilesIsSuppressed) {
    const QList<SharedItem> coldStart{item("/tmp/a.pdf", "application/pdf")};
    t.platform().shareIntake->setInitialItems(coldStart);
    t.signIn();
    await(service().init());

    base::LogCapture logs;
    // The platform may report the launch files once more on the live stream. They are already
    // queued from init, so passing them on would offer the same files twice.
    share(coldStart);
    EXPECT_TRUE(logs.contains(
        QStringLiteral("[share] suppressed duplicate cold-start emission on stream")));
    EXPECT_TRUE(navigator->pushed.isEmpty());
    share(coldStart);  // only the first repeat is taken for one
    EXPECT_EQ(navigator->pushed.size(), 1);
}

TEST_F(ShareIntakeTest, FilesOfASecondLaunchRightAfterStartAreNotLost) {
    t.platform().shareIntake->setInitialItems({item("/tmp/a.pdf")});
    t.signIn();
    await(service().init());
    // One second is still within the time in which repeats are suppressed. These files get through
    // because they differ from the launch files, not because the time is over.
    t.advance(base::Millis(1000));
    share({item("/tmp/b.pdf")});
    ASSERT_EQ(navigator->pushed.size(), 1);
    EXPECT_EQ(navigator->pushed.first().first().path, QStringLiteral("/tmp/b.pdf"));
}

TEST_F(ShareIntakeTest, TheSuppressionEndsAfterThreeSeconds) {
    const QList<SharedItem> coldStart{item("/tmp/a.pdf")};
    t.platform().shareIntake->setInitialItems(coldStart);
    t.signIn();
    await(service().init());
    // At exactly 3000 ms the period is over, and the same files now count as a new share.
    t.advance(base::Millis(3000));
    share(coldStart);
    EXPECT_EQ(navigator->pushed.size(), 1);
}

TEST_F(ShareIntakeTest, WaitsForTheNavigatorAndWhileTheSplashShows) {
    t.signIn();
    // Removes the navigator that the fixture provided, as if the files came before the interface
    // was up.
    t.env().reset<ShareNavigator>();
    await(service().init());
    share({item("/tmp/a.pdf")});
    t.advance(base::Millis(1000));

    navigator->path = QStringLiteral("/");
    t.env().provide<ShareNavigator>(navigator);
    // The navigator is there now but shows the splash, so 850 ms more go by without a push.
    t.advance(base::Millis(250));
    t.advance(base::Millis(600));
    EXPECT_TRUE(navigator->pushed.isEmpty());

    navigator->path = QStringLiteral("/home");
    // Leaving the splash does not trigger the push by itself. It comes when the waiting service
    // next looks at the path, here 200 ms after the change.
    t.advance(base::Millis(199));
    EXPECT_TRUE(navigator->pushed.isEmpty());
    t.advance(base::Millis(1));
    EXPECT_EQ(navigator->pushed.size(), 1);

    // A location that cannot be read does not hold the files back.
    navigator->path.reset();
    share({item("/tmp/b.pdf")});
    EXPECT_EQ(navigator->pushed.size(), 2);
}

TEST_F(ShareIntakeTest, WithoutAMemberTheFilesAreKeptUntilOneIsSignedIn) {
    await(service().init());
    base::LogCapture logs;
    share({item("/tmp/a.pdf")});
    EXPECT_TRUE(
        logs.contains(QStringLiteral("[share] keeping 1 item(s) until a member is signed in")));

    // The pairing desktop's anonymous identity is not a member either.
    await(t.backend().auth().signInAnonymously());
    // This payload joins the one already kept and does not replace it.
    share({item("/tmp/b.pdf")});
    EXPECT_TRUE(navigator->pushed.isEmpty());
    // Draining too early must not lose anything. With no member signed in it pushes nothing and
    // leaves both payloads in the queue.
    auto early = service().drainPending();
    t.advance(base::Millis(60));
    await(std::move(early));
    EXPECT_TRUE(navigator->pushed.isEmpty());

    t.signIn();
    auto drained = service().drainPending();
    t.advance(base::Millis(60));
    await(std::move(drained));
    ASSERT_EQ(navigator->pushed.size(), 1);
    // Both payloads come out as a single push, in the order in which they arrived.
    ASSERT_EQ(navigator->pushed.first().size(), 2);
    EXPECT_EQ(navigator->pushed.first()[0].name, QStringLiteral("a.pdf"));
    EXPECT_EQ(navigator->pushed.first()[1].name, QStringLiteral("b.pdf"));
}

TEST_F(ShareIntakeTest, FailuresAreLoggedAndTheStreamGoesOn) {
    t.signIn();
    t.platform().shareIntake->setInitialFailure(
        std::make_exception_ptr(base::Error(QStringLiteral("no launch data"))));
    base::LogCapture logs;
    // A failed read of the launch files does not make init throw. The second call must not
    // subscribe to the stream again, or the share below would be pushed twice.
    await(service().init());
    await(service().init());
    EXPECT_TRUE(logs.contains(QStringLiteral("[share] getInitialMedia failed: no launch data")));

    // An error on the stream is logged and the subscription stays in place, which the share after
    // it proves.
    t.platform().shareIntake->failStream(
        std::make_exception_ptr(base::Error(QStringLiteral("socket closed"))));
    EXPECT_TRUE(logs.contains(QStringLiteral("[share] stream error: socket closed")));
    share({item("/tmp/a.pdf")});
    EXPECT_EQ(navigator->pushed.size(), 1);
    EXPECT_TRUE(logs.contains(QStringLiteral("[share] live payload: 1 item(s)")));
}

}  // namespace
