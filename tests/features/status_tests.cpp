// Status stories: the viewer's stepper on the fake clock (segments, pause, moves, closing
// once), its labels and what it loads, and the text composer's palette and trim rules.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "backend/firestore.h"
#include "core/firestore/statuses_repo.h"
#include "features/status/status_compose_state.h"
#include "features/status/status_viewer_state.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using testing_support::await;
using testing_support::pump;
using testing_support::TestEnvironment;
using namespace std::chrono_literals;

namespace {

class StatusTest : public ::testing::Test {
protected:
    StatusTest() {
        aliceUid = alice.signIn(QStringLiteral("+15550000001"));
        bobUid = bob.signIn(QStringLiteral("+15550000002"));
        auto s = alice.scope();
        await(alice.admin()
                  .doc(QStringLiteral("users/") + bobUid)
                  .set({{"phoneE164", "+15550000002"},
                        {"username", "bob"},
                        {"displayName", "Bob Iyer"}}));
    }

    // Bob's stories as his client posts them, oldest first.
    QList<FsStatus> bobsStories(const QStringList& kinds) {
        auto s = bob.scope();
        QList<FsStatus> out;
        for (const QString& kind : kinds) {
            if (kind == QLatin1String("image"))
                out << await(StatusesRepo::instance().postImage(QByteArray("\xff\xd8jpeg"),
                                                                QStringLiteral("x-ray")));
            else
                out << await(StatusesRepo::instance().postText(0xFF1565C0u, kind));
        }
        return out;
    }
    backend::Fields stored(const QString& id) {
        auto s = alice.scope();
        return await(alice.admin().doc(QStringLiteral("statuses/") + id).get()).data();
    }

    TestEnvironment alice;
    TestEnvironment bob{alice};
    QString aliceUid, bobUid;
};

TEST_F(StatusTest, StoriesRunTheirTimeOneAfterAnotherAndTheLastClosesOnce) {
    const QList<FsStatus> stories = bobsStories({"one", "image", "three"});
    auto s = alice.scope();
    StatusViewerState viewer(stories, bobUid, 0);
    QSignalSpy closed(&viewer, &StatusViewerState::closeRequested);
    viewer.start();
    EXPECT_EQ(viewer.index(), 0);
    EXPECT_DOUBLE_EQ(viewer.segmentFill(0), 0.0);

    alice.advance(2000ms);
    EXPECT_DOUBLE_EQ(viewer.segmentFill(0), 0.5);
    EXPECT_DOUBLE_EQ(viewer.segmentFill(1), 0.0);
    alice.advance(2000ms);  // a text story lasts 4 s
    EXPECT_EQ(viewer.index(), 1);
    EXPECT_DOUBLE_EQ(viewer.segmentFill(0), 1.0);

    // Holding keeps the segment where it was; releasing finishes it in its remaining time.
    alice.advance(1000ms);
    viewer.setPaused(true);
    alice.advance(60s);
    EXPECT_EQ(viewer.index(), 1);
    EXPECT_DOUBLE_EQ(viewer.segmentFill(1), 0.2);
    viewer.setPaused(false);
    alice.advance(3999ms);  // an image story lasts 5 s
    EXPECT_EQ(viewer.index(), 1);
    alice.advance(1ms);
    EXPECT_EQ(viewer.index(), 2);

    alice.advance(4000ms);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(viewer.isClosed());
    // The tap, the fling and the timer after closing pop nothing more.
    viewer.next();
    viewer.tapAt(250, 300);
    viewer.flingReleased(1000);
    alice.advance(10s);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(alice.clock().pendingTimers(), 0);
}

TEST_F(StatusTest, TapsAndFlingsMoveOrClose) {
    const QList<FsStatus> stories = bobsStories({"one", "two"});
    auto s = alice.scope();
    StatusViewerState viewer(stories, bobUid, 5);  // clamped to the last story
    QSignalSpy closed(&viewer, &StatusViewerState::closeRequested);
    viewer.start();
    EXPECT_EQ(viewer.index(), 1);

    viewer.tapAt(99.9, 300);
    EXPECT_EQ(viewer.index(), 0);
    alice.advance(3000ms);
    viewer.tapAt(10, 300);  // back on the first story restarts it
    EXPECT_EQ(viewer.index(), 0);
    EXPECT_DOUBLE_EQ(viewer.segmentFill(0), 0.0);
    viewer.tapAt(100, 300);  // exactly one third moves forward
    EXPECT_EQ(viewer.index(), 1);

    viewer.flingReleased(300);   // not fast enough
    viewer.flingReleased(-900);  // upwards
    EXPECT_EQ(closed.count(), 0);
    viewer.flingReleased(301);
    EXPECT_EQ(closed.count(), 1);

    StatusViewerState last(stories, bobUid, 1);
    QSignalSpy lastClosed(&last, &StatusViewerState::closeRequested);
    last.start();
    last.tapAt(200, 300);
    EXPECT_EQ(lastClosed.count(), 1);
}

TEST_F(StatusTest, AViewerIsMarkedButTheAuthorIsNot) {
    const QList<FsStatus> stories = bobsStories({"one"});
    {
        auto s = alice.scope();
        StatusViewerState viewer(stories, bobUid, 0);
        EXPECT_FALSE(viewer.amAuthor());
        viewer.start();
        pump();
        viewer.prev();  // restarting marks again; the list keeps one entry
        pump();
        EXPECT_EQ(stored(stories[0].id).value("viewedBy"), backend::Value(QStringList{aliceUid}));
        EXPECT_EQ(viewer.authorName(), QStringLiteral("Bob Iyer"));
    }
    auto s = bob.scope();
    StatusViewerState own(stories, bobUid, 0);
    EXPECT_TRUE(own.amAuthor());
    EXPECT_EQ(own.authorName(), QStringLiteral("…"));
    own.start();
    pump();
    EXPECT_EQ(stored(stories[0].id).value("viewedBy"), backend::Value(QStringList{aliceUid}));
    EXPECT_FALSE(StatusViewerState(stories, QString(), 0).amAuthor());

    FsStatus seen = stories[0];
    seen.viewedBy = {aliceUid, bobUid};  // an older client marked its author too
    EXPECT_EQ(StatusViewerState::viewersOf(seen), QStringList{aliceUid});
}

TEST_F(StatusTest, OnlyStorageUrlsLoad) {
    const QList<FsStatus> stories = bobsStories({"image"});
    auto s = alice.scope();
    StatusViewerState viewer(stories, bobUid, 0);
    EXPECT_EQ(viewer.loadableMediaUrl(), stories[0].mediaUrl);
    for (const char* url :
         {"file:///etc/passwd", "https://example.org/a.jpg", "", "data:image/jpeg;base64,AA"}) {
        FsStatus forged = stories[0];
        forged.mediaUrl = QString::fromLatin1(url);
        EXPECT_FALSE(StatusViewerState({forged}, bobUid, 0).loadableMediaUrl()) << url;
    }
}

TEST(StatusViewerTexts, AgesAndViewerCounts) {
    const base::DateTime now =
        base::DateTime::fromIsoString(QStringLiteral("2026-12-15T10:00:00Z"));
    const struct {
        base::Micros age;
        const char* text;
    } ages[] = {{59s, "just now"},
                {-5min, "just now"},
                {59min, "59m ago"},
                {60min, "1h ago"},
                {23h + 59min, "23h ago"}};
    for (const auto& c : ages)
        EXPECT_EQ(StatusViewerState::relative(now - c.age, now), QString::fromUtf8(c.text));
    const QString date = StatusViewerState::relative(now - 24h, now);
    EXPECT_TRUE(date.startsWith(QStringLiteral("Dec 1"))) << date.toStdString();

    EXPECT_EQ(StatusViewerState::viewersLabel(0), QStringLiteral("No views yet"));
    EXPECT_EQ(StatusViewerState::viewersLabel(3), QStringLiteral("Seen by 3"));
    EXPECT_EQ(StatusViewerState::viewersSummary(0), QStringLiteral("No one's seen this yet."));
    EXPECT_EQ(StatusViewerState::viewersSummary(1),
              QStringLiteral("1 person has seen this status."));
    EXPECT_EQ(StatusViewerState::viewersSummary(2),
              QStringLiteral("2 people have seen this status."));
}

TEST(StatusComposeRules, PaletteTurnsRoundAndTextIsTrimmedAndCut) {
    StatusComposeState state;
    QList<quint32> seen;
    for (int i = 0; i < 6; ++i) {
        seen << state.background();
        state.nextBackground();
    }
    EXPECT_EQ(seen, (QList<quint32>{0xFF007061, 0xFF1565C0, 0xFF8E24AA, 0xFFFF7043, 0xFF2E7D32,
                                    0xFF424242}));
    EXPECT_EQ(state.backgroundIndex(), 0);

    EXPECT_FALSE(StatusComposeState::postable(QStringLiteral(" \n\t ")));
    EXPECT_EQ(StatusComposeState::postable(QStringLiteral("  on call \n")),
              QStringLiteral("on call"));
    const QString typed = QStringLiteral(" ") + QString(280, u'a');
    EXPECT_EQ(StatusComposeState::clipped(typed).size(), 280);
    EXPECT_EQ(StatusComposeState::postable(StatusComposeState::clipped(typed))->size(), 279);
}

TEST_F(StatusTest, PostingStoresTheColourShownAndReportsFailures) {
    auto s = alice.scope();
    StatusComposeState state;
    QSignalSpy messages(&state, &StatusComposeState::message);
    QSignalSpy posted(&state, &StatusComposeState::posted);
    state.post(QStringLiteral("   "));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), QStringLiteral("Type something to share"));
    EXPECT_FALSE(state.isPosting());

    state.nextBackground();
    state.nextBackground();
    state.post(QStringLiteral("  In theatre till 4  "));
    EXPECT_TRUE(state.isPosting());
    ASSERT_TRUE(posted.count() > 0 || posted.wait());
    const QList<backend::DocumentSnapshot> docs =
        await(alice.admin().collection(QStringLiteral("statuses")).get()).docs();
    ASSERT_EQ(docs.size(), 1);
    const FsStatus story = FsStatus::fromDoc(docs[0]);
    EXPECT_EQ(story.body, QStringLiteral("In theatre till 4"));
    EXPECT_EQ(story.bgColor, 0xFF8E24AAu);

    alice.signOut();
    StatusComposeState failing;
    QSignalSpy failed(&failing, &StatusComposeState::message);
    failing.post(QStringLiteral("x"));
    ASSERT_TRUE(failed.count() > 0 || failed.wait());
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("Couldn't post status: Not signed in"));
    EXPECT_FALSE(failing.isPosting());
}

}  // namespace
