// Status stories: the viewer's stepper on the fake clock (segments, pause, moves, closing
// once), its labels and what it loads, the text composer's palette and trim rules, the
// image preview, the viewers sheet, status privacy and two members posting and watching.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "base/promise.h"
#include "core/contacts/contact_book.h"
#include "core/firestore/statuses_repo.h"
#include "core/preferences/app_prefs.h"
#include "features/settings/privacy_choice_state.h"
#include "features/settings/status_privacy_screen.h"
#include "features/status/status_compose_screen.h"
#include "features/status/status_compose_state.h"
#include "features/status/status_image_preview_screen.h"
#include "features/status/status_image_preview_state.h"
#include "features/status/status_viewer_screen.h"
#include "features/status/status_viewer_state.h"
#include "features/status/status_viewers_state.h"
#include "platform/fake_contacts_provider.h"
#include "platform/fake_file_chooser.h"
#include "testing/test_environment.h"
#include "testing/wait.h"
#include "ui/navigator.h"
#include "ui/network_image_view.h"

using testing_support::await;
using testing_support::pump;
using testing_support::TestEnvironment;
using testing_support::waitUntil;
using namespace std::chrono_literals;

namespace {

// A photo as the library hands it over (any format).
QByteArray photoBytes(int width = 64, int height = 48) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // Encoding the same plain picture twice gives the same bytes, which the photo picking test
    // relies on when it compares the picked bytes with a second call.
    image.save(&buffer, "PNG");
    return out;
}

// Two signed-in members on one store, each with an environment of their own. Singletons such as
// StatusesRepo::instance() act for the environment whose scope is open, so a test opens
// alice.scope() or bob.scope() before it touches a repository, a state or a screen.
class StatusTest : public ::testing::Test {
protected:
    StatusTest() {
        aliceUid = alice.signIn(QStringLiteral("+15550000001"));
        bobUid = bob.signIn(QStringLiteral("+15550000002"));
        auto s = alice.scope();
        // Bob's profile is written through the admin access. Later tests read "Bob Iyer" and
        // "@bob" back from these fields, so changing them changes what those tests expect.
        await(alice.admin()
                  .doc(QStringLiteral("users/") + bobUid)
                  .set({{"phoneE164", "+15550000002"},
                        {"username", "bob"},
                        {"displayName", "Bob Iyer"},
                        {"verified", true}}));
    }

    // Bob's stories as his client posts them, oldest first.
    QList<FsStatus> bobsStories(const QStringList& kinds) {
        // The scope ends with this method, so the caller has to open its own afterwards. The word
        // "image" posts a photo captioned "x-ray"; another word becomes the body of a text story,
        // so {"one", "image", "three"} gives text, photo, text.
        auto s = bob.scope();
        QList<FsStatus> out;
        for (const QString& kind : kinds) {
            if (kind == QLatin1String("image"))
                out << await(
                    StatusesRepo::instance().postImage(photoBytes(), QStringLiteral("x-ray")));
            else
                out << await(StatusesRepo::instance().postText(0xFF1565C0u, kind));
        }
        return out;
    }
    backend::Fields stored(const QString& id) {
        // Reads the raw document through the admin access, so a test sees what was stored and not
        // what a member's client shows.
        auto s = alice.scope();
        return await(alice.admin().doc(QStringLiteral("statuses/") + id).get()).data();
    }

    TestEnvironment alice;
    // Built from alice, so alice has to be declared first; members are constructed in order of
    // declaration and destroyed in reverse, which also ends bob before the environment he was
    // built from.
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
    // 2000 ms of a 4000 ms text story fill half the segment, and the next segment stays empty
    // until its own story begins.
    EXPECT_DOUBLE_EQ(viewer.segmentFill(0), 0.5);
    EXPECT_DOUBLE_EQ(viewer.segmentFill(1), 0.0);
    alice.advance(2000ms);  // a text story lasts 4 s
    EXPECT_EQ(viewer.index(), 1);
    EXPECT_DOUBLE_EQ(viewer.segmentFill(0), 1.0);

    // Holding keeps the segment where it was; releasing finishes it in its remaining time.
    alice.advance(1000ms);
    viewer.setPaused(true);
    // A minute on the clock while paused must not count: the photo had run 1000 of its 5000 ms, so
    // its segment still stands at 0.2 afterwards.
    alice.advance(60s);
    EXPECT_EQ(viewer.index(), 1);
    EXPECT_DOUBLE_EQ(viewer.segmentFill(1), 0.2);
    viewer.setPaused(false);
    // 4000 ms were left at the pause. After 3999 ms the photo is still up, and one more
    // millisecond moves on, which shows that releasing neither restarts the story nor drops the
    // time already run.
    alice.advance(3999ms);  // an image story lasts 5 s
    EXPECT_EQ(viewer.index(), 1);
    alice.advance(1ms);
    EXPECT_EQ(viewer.index(), 2);

    // The third story is text again, so 4000 ms end it and, with nothing after it, ask for the
    // close.
    alice.advance(4000ms);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(viewer.isClosed());
    // The tap, the fling and the timer after closing pop nothing more.
    viewer.next();
    viewer.tapAt(250, 300);
    viewer.flingReleased(1000);
    alice.advance(10s);
    EXPECT_EQ(closed.count(), 1);
    // A closed viewer leaves no timer on the fake clock, so nothing can fire later.
    EXPECT_EQ(alice.clock().pendingTimers(), 0);
}

TEST_F(StatusTest, TapsAndFlingsMoveOrClose) {
    const QList<FsStatus> stories = bobsStories({"one", "two"});
    auto s = alice.scope();
    StatusViewerState viewer(stories, bobUid, 5);  // clamped to the last story
    QSignalSpy closed(&viewer, &StatusViewerState::closeRequested);
    viewer.start();
    EXPECT_EQ(viewer.index(), 1);

    // The second argument is the width: a third of 300 is 100, so 99.9 falls in the part that goes
    // back and 100 in the part that goes forward.
    viewer.tapAt(99.9, 300);
    EXPECT_EQ(viewer.index(), 0);
    // Lets the first story run to 3000 of 4000 ms, so the empty segment checked after the tap can
    // only come from a restart.
    alice.advance(3000ms);
    viewer.tapAt(10, 300);  // back on the first story restarts it
    EXPECT_EQ(viewer.index(), 0);
    EXPECT_DOUBLE_EQ(viewer.segmentFill(0), 0.0);
    viewer.tapAt(100, 300);  // exactly one third moves forward
    EXPECT_EQ(viewer.index(), 1);

    // The limit is exclusive and the sign matters: 300 is too slow, -900 is fast but goes the
    // other way, and 301 closes.
    viewer.flingReleased(300);   // not fast enough
    viewer.flingReleased(-900);  // upwards
    EXPECT_EQ(closed.count(), 0);
    viewer.flingReleased(301);
    EXPECT_EQ(closed.count(), 1);

    // The first viewer is closed by now, so a fresh one starts on the last story. A tap at 200 of
    // 300 means forward, and forward from the last story closes.
    StatusViewerState last(stories, bobUid, 1);
    QSignalSpy lastClosed(&last, &StatusViewerState::closeRequested);
    last.start();
    last.tapAt(200, 300);
    EXPECT_EQ(lastClosed.count(), 1);
}

TEST_F(StatusTest, AViewerIsMarkedButTheAuthorIsNot) {
    const QList<FsStatus> stories = bobsStories({"one"});
    {
        // The inner block ends Alice's scope and her viewer before Bob's scope is opened below.
        auto s = alice.scope();
        StatusViewerState viewer(stories, bobUid, 0);
        EXPECT_FALSE(viewer.amAuthor());
        viewer.start();
        pump();
        // At index 0 there is no earlier story, so going back starts this one again and runs the
        // marking a second time.
        viewer.prev();  // restarting marks again; the list keeps one entry
        pump();
        EXPECT_EQ(stored(stories[0].id).value("viewedBy"), backend::Value(QStringList{aliceUid}));
        EXPECT_EQ(viewer.authorName(), QStringLiteral("Bob Iyer"));
    }
    auto s = bob.scope();
    StatusViewerState own(stories, bobUid, 0);
    EXPECT_TRUE(own.amAuthor());
    // Before start() the name is still the placeholder, even for the author.
    EXPECT_EQ(own.authorName(), QStringLiteral("…"));
    own.start();
    pump();
    // Bob opened his own story and the list still holds Alice alone, so watching as the author
    // writes no mark.
    EXPECT_EQ(stored(stories[0].id).value("viewedBy"), backend::Value(QStringList{aliceUid}));
    // An author uid that is empty must not match whoever is watching, here Bob.
    EXPECT_FALSE(StatusViewerState(stories, QString(), 0).amAuthor());

    FsStatus seen = stories[0];
    seen.viewedBy = {aliceUid, bobUid};  // an older client marked its author too
    // The author is filtered out when the list is read: {Alice, Bob} on Bob's story counts as
    // Alice alone, so an entry already in the store does not raise the number of viewers.
    EXPECT_EQ(StatusViewerState::viewersOf(seen), QStringList{aliceUid});
}

TEST_F(StatusTest, OnlyStorageUrlsLoad) {
    const QList<FsStatus> stories = bobsStories({"image"});
    auto s = alice.scope();
    StatusViewerState viewer(stories, bobUid, 0);
    // The address that posting gave the photo is accepted as it stands; this is the positive case
    // beside the refusals below.
    EXPECT_EQ(viewer.loadableMediaUrl(), stories[0].mediaUrl);
    for (const char* url :
         {"file:///etc/passwd", "https://example.org/a.jpg", "", "data:image/jpeg;base64,AA"}) {
        // A copy of a real photo story with nothing but the address changed, so a refusal can only
        // be due to the address. Refused means that no value comes back.
        FsStatus forged = stories[0];
        forged.mediaUrl = QString::fromLatin1(url);
        EXPECT_FALSE(StatusViewerState({forged}, bobUid, 0).loadableMediaUrl()) << url;
    }
}

TEST_F(StatusTest, APhotoLeavesTheHeaderAndCaptionVisible) {
    const QList<FsStatus> stories = bobsStories({"image"});
    auto s = alice.scope();
    StatusViewerScreen screen(stories, bobUid, 0);
    // photoBytes() draws 64 by 48, which is 4:3 like 400 by 300, so the picture leaves no bare
    // margin and the header and caption have to be drawn over it.
    screen.resize(400, 300);  // the picture's own shape: it covers the whole page
    auto* picture = screen.findChild<ui::NetworkImageView*>();
    ASSERT_TRUE(picture);
    screen.show();
    // The loop below looks at the state before it waits, so a picture that finished loading before
    // the spy existed does not run into the timeout.
    QSignalSpy loaded(picture, &ui::NetworkImageView::stateChanged);
    while (picture->state() != ui::NetworkImageView::State::Loaded) ASSERT_TRUE(loaded.wait(5000));
    screen.state().setPaused(true);

    const QImage shot = screen.grab().toImage();
    // The middle of the close button's cross, and the caption's box at the bottom.
    EXPECT_EQ(QColor(shot.pixel(400 - 16 - 18, 24 + 18)), QColor(Qt::white));
    // The bare photo has a green value of 128 here, so a lower one shows that the caption's box
    // lies on top of the picture.
    const QColor caption(shot.pixel(200, 300 - 24 - 4));
    EXPECT_LT(caption.green(), QColor(Qt::darkGreen).green()) << "the caption's dark box";
}

// An incoming call pushed over the viewer: the story's end closes the viewer beneath it, and
// neither the call's page nor the page under the viewer.
TEST_F(StatusTest, TheLastStoryClosesTheViewerOnlyWhateverLiesAboveIt) {
    const QList<FsStatus> stories = bobsStories({"one"});
    auto s = alice.scope();
    ui::Navigator nav;
    nav.resize(400, 600);
    auto* home = new QWidget;
    nav.pushPage(home, ui::PageOptions{ui::PageTransition::None});
    auto* viewer = new StatusViewerScreen(stories, bobUid, 0);
    nav.pushPage(viewer, ui::PageOptions{ui::PageTransition::None});
    auto* call = new QWidget;
    nav.pushPage(call, ui::PageOptions{ui::PageTransition::None});
    nav.finishTransition();
    ASSERT_EQ(nav.depth(), 3);

    // The viewer's one text story runs out after 4000 ms while the call covers it. The depth falls
    // from 3 to 2 with the call still on top and home still at the bottom, so the page removed was
    // the viewer itself and not whatever was topmost.
    alice.advance(4000ms);
    pump();
    ASSERT_EQ(nav.depth(), 2);
    EXPECT_EQ(nav.topPage(), call);
    EXPECT_EQ(nav.pageAt(0), home);
    // Closed from its own ×, with nothing above it, the viewer goes and home stays.
    auto* again = new StatusViewerScreen(stories, bobUid, 0);
    // The call goes first, so that the new viewer is the top page when it closes and the ordinary
    // case is tested as well.
    nav.removePage(call);
    nav.pushPage(again, ui::PageOptions{ui::PageTransition::None});
    nav.finishTransition();
    again->state().close();
    nav.finishTransition();
    pump();
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(nav.topPage(), home);
}

// Posting a photo story closes its preview and the compose page under it, and leaves no
// page on screen that is off the stack; a compose page left open has Back and Escape.
TEST_F(StatusTest, APostedPhotoStoryLeavesNoDeadComposePage) {
    auto s = alice.scope();
    ui::Navigator nav;
    nav.resize(400, 640);
    nav.show();
    auto* home = new QWidget;
    nav.pushPage(home, ui::PageOptions{ui::PageTransition::None});
    for (const bool camera : {false, true}) {
        SCOPED_TRACE(camera ? "camera" : "library");
        auto* compose = new StatusComposeScreen(false);
        // Turns null when the page is destroyed, which tells a deleted compose page from one that
        // has merely left the stack.
        QPointer<StatusComposeScreen> guard(compose);
        nav.pushPage(compose, ui::PageOptions{ui::PageTransition::FullscreenDialog});
        pump();
        // The signal is raised by hand in place of a file chooser. The compose page answers by
        // pushing the preview, which makes three pages: home, compose and preview.
        emit compose->state().imagePicked(photoBytes());
        ASSERT_TRUE(waitUntil([&] { return nav.depth() == 3; }));
        auto* preview = qobject_cast<StatusImagePreviewScreen*>(nav.topPage());
        ASSERT_NE(preview, nullptr);
        preview->state().post(QStringLiteral("ward round"));
        // Both conditions are needed: the stack can be back at one page while the compose page
        // still waits for its deletion.
        ASSERT_TRUE(waitUntil([&] { return nav.depth() == 1 && !guard; }, 8000));
        nav.finishTransition();
        pump();
        EXPECT_EQ(nav.topPage(), home);
        // Looks among the navigator's child widgets and not its stack, since a page that is off
        // the stack could still be a visible child.
        for (QWidget* page : nav.findChildren<StatusComposeScreen*>())
            EXPECT_FALSE(page->isVisible());
    }

    auto* compose = new StatusComposeScreen(false);
    QPointer<StatusComposeScreen> guard(compose);
    nav.pushPage(compose, ui::PageOptions{ui::PageTransition::None});
    pump();
    // The key goes to the text field, where a user would be typing, so Escape has to get from the
    // editor to the page for the page to close.
    QTest::keyClick(compose->findChild<QPlainTextEdit*>(), Qt::Key_Escape);
    nav.finishTransition();
    pump();
    EXPECT_EQ(nav.depth(), 1);
}

TEST(StatusViewerTexts, AgesAndViewerCounts) {
    // A fixed moment instead of the real clock, so each age below gives the same text whenever the
    // test runs.
    const base::DateTime now =
        base::DateTime::fromIsoString(QStringLiteral("2026-12-15T10:00:00Z"));
    const struct {
        // Ages are cut down to whole units: 59 minutes stay minutes, 60 become 1 hour, and 23
        // hours 59 minutes are still 23. A negative age is a story stamped ahead of this clock and
        // reads "just now".
        base::Micros age;
        const char* text;
    } ages[] = {{59s, "just now"},
                {-5min, "just now"},
                {59min, "59m ago"},
                {60min, "1h ago"},
                {23h + 59min, "23h ago"}};
    for (const auto& c : ages)
        EXPECT_EQ(StatusViewerState::relative(now - c.age, now), QString::fromUtf8(c.text));
    // From 24 hours on a date is shown. The moment is 14 December, 10:00 UTC; a time zone can move
    // it to the 13th or the 15th, and the prefix "Dec 1" holds for all three.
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
    // Six colours are read and six steps taken, so the last step goes from the sixth colour back
    // to index 0.
    for (int i = 0; i < 6; ++i) {
        seen << state.background();
        state.nextBackground();
    }
    EXPECT_EQ(seen, (QList<quint32>{0xFF007061, 0xFF1565C0, 0xFF8E24AA, 0xFFFF7043, 0xFF2E7D32,
                                    0xFF424242}));
    EXPECT_EQ(state.backgroundIndex(), 0);

    // Text that is blank after trimming gives no value, which is different from an empty text to
    // post.
    EXPECT_FALSE(StatusComposeState::postable(QStringLiteral(" \n\t ")));
    EXPECT_EQ(StatusComposeState::postable(QStringLiteral("  on call \n")),
              QStringLiteral("on call"));
    // One space and 280 letters make 281 characters. Clipping keeps the first 280, the space among
    // them, and trimming then leaves 279 letters: the limit applies to what was typed, before
    // blanks are removed.
    const QString typed = QStringLiteral(" ") + QString(280, u'a');
    EXPECT_EQ(StatusComposeState::clipped(typed).size(), 280);
    EXPECT_EQ(StatusComposeState::postable(StatusComposeState::clipped(typed))->size(), 279);
}

TEST_F(StatusTest, PostingStoresTheColourShownAndReportsFailures) {
    auto s = alice.scope();
    StatusComposeState state;
    QSignalSpy messages(&state, &StatusComposeState::message);
    QSignalSpy posted(&state, &StatusComposeState::posted);
    // Blank text is refused within the call itself: the message is there at once, without waiting,
    // and no posting has begun.
    state.post(QStringLiteral("   "));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), QStringLiteral("Type something to share"));
    EXPECT_FALSE(state.isPosting());

    // Two steps from index 0 reach the third colour, 0xFF8E24AA, which the stored story has to
    // carry.
    state.nextBackground();
    state.nextBackground();
    state.post(QStringLiteral("  In theatre till 4  "));
    EXPECT_TRUE(state.isPosting());
    // QSignalSpy::wait() waits for a new signal, so one that has already arrived must be looked
    // for first; otherwise the test would wait for a second that never comes. The other tests here
    // use the same pattern.
    ASSERT_TRUE(posted.count() > 0 || posted.wait());
    const QList<backend::DocumentSnapshot> docs =
        await(alice.admin().collection(QStringLiteral("statuses")).get()).docs();
    // A single document also shows that the blank attempt above stored nothing.
    ASSERT_EQ(docs.size(), 1);
    const FsStatus story = FsStatus::fromDoc(docs[0]);
    EXPECT_EQ(story.body, QStringLiteral("In theatre till 4"));
    EXPECT_EQ(story.bgColor, 0xFF8E24AAu);

    // Signing out makes the repository refuse the next post. The reason becomes part of the
    // message, and the posting flag has to fall again so that the page does not stay busy.
    alice.signOut();
    StatusComposeState failing;
    QSignalSpy failed(&failing, &StatusComposeState::message);
    failing.post(QStringLiteral("x"));
    ASSERT_TRUE(failed.count() > 0 || failed.wait());
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("Couldn't post status: Not signed in"));
    EXPECT_FALSE(failing.isPosting());
}

TEST_F(StatusTest, ThePreviewPostsTheCaptionTrimmedAndRefusesWhatIsNoImage) {
    auto s = alice.scope();
    StatusImagePreviewState notAnImage(QByteArray("not a picture"));
    EXPECT_FALSE(notAnImage.canSend());
    QSignalSpy none(&notAnImage, &StatusImagePreviewState::changed);
    notAnImage.post(QStringLiteral("x"));
    // The post is dropped before any state changes, so not even a change signal goes out.
    EXPECT_EQ(none.count(), 0);

    // A blank caption gives no value, yet a photo can go without one; the bytes decide whether it
    // can be sent.
    EXPECT_FALSE(StatusImagePreviewState::postable(QStringLiteral("   ")));
    EXPECT_EQ(StatusImagePreviewState::clipped(QString(201, u'c')).size(), 200);

    StatusImagePreviewState preview(photoBytes());
    ASSERT_TRUE(preview.canSend());
    QSignalSpy posted(&preview, &StatusImagePreviewState::posted);
    preview.post(QStringLiteral("  Post-op, day 2 \n"));
    EXPECT_TRUE(preview.isPosting());
    // Sending is barred while a post is under way, so a second press cannot store the story twice.
    EXPECT_FALSE(preview.canSend());
    ASSERT_TRUE(posted.count() > 0 || posted.wait());
    const QList<backend::DocumentSnapshot> docs =
        await(alice.admin().collection(QStringLiteral("statuses")).get()).docs();
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(FsStatus::fromDoc(docs[0]).caption, QStringLiteral("Post-op, day 2"));

    alice.signOut();
    StatusImagePreviewState failing(photoBytes());
    QSignalSpy failed(&failing, &StatusImagePreviewState::message);
    failing.post(QString());
    ASSERT_TRUE(failed.count() > 0 || failed.wait());
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("Couldn't post status: Not signed in"));
    // After a failure the same photo can be sent again, unlike during the post.
    EXPECT_TRUE(failing.canSend());
}

TEST_F(StatusTest, PickingAPhotoHandsItsBytesOnAndACancelledCameraCloses) {
    auto s = alice.scope();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picked.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(photoBytes());
    file.close();
    platform::FakeFileChooser& chooser = *alice.platform().fileChooser;
    // Answers are handed out in the order queued: the photo for the first pick, then a cancel for
    // the second pick and a cancel for the camera. An empty optional stands for a cancelled
    // dialog.
    chooser.queue(platform::PickedFile{path, QStringLiteral("picked.jpg"), std::nullopt});
    chooser.queue(std::nullopt);
    chooser.queue(std::nullopt);
    chooser.setHasCamera(true);

    StatusComposeState state;
    QSignalSpy picked(&state, &StatusComposeState::imagePicked);
    QSignalSpy closing(&state, &StatusComposeState::closeRequested);
    state.pickImage();
    ASSERT_TRUE(picked.count() > 0 || picked.wait());
    // The bytes reach the signal as they are in the file, without being encoded again on the way.
    EXPECT_EQ(picked.at(0).at(0).toByteArray(), photoBytes());
    ASSERT_FALSE(chooser.requests().isEmpty());
    EXPECT_EQ(chooser.requests().last().imageOptions.maxWidth, 1600);

    state.pickImage();  // cancelled: nothing
    pump();
    // The counts are totals, so 1 here means that the cancelled pick added nothing to the first
    // one.
    EXPECT_EQ(picked.count(), 1);
    EXPECT_EQ(closing.count(), 0);
    QSignalSpy messages(&state, &StatusComposeState::message);
    state.captureFromCamera();  // cancelled camera: the page closes, without a message
    ASSERT_TRUE(closing.count() > 0 || closing.wait());
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(StatusTest, TheViewersSheetReadsEachViewer) {
    auto s = alice.scope();
    // Three kinds of viewer: Bob has a display name, this one has a username alone, and "u-gone"
    // has no document at all.
    await(alice.admin().doc(QStringLiteral("users/u-nameless")).set({{"username", "quiet"}}));
    StatusViewersState sheet({bobUid, QStringLiteral("u-nameless"), QStringLiteral("u-gone")});
    EXPECT_EQ(sheet.titleOf(bobUid), QStringLiteral("…"));
    // The summary counts the uids handed in, so it is right before any profile has been read, and
    // a viewer without a profile still counts.
    EXPECT_EQ(sheet.summary(), QStringLiteral("3 people have seen this status."));
    QSignalSpy read(&sheet, &StatusViewersState::userRead);
    sheet.start();
    // Two of the three uids have a document, so two reads are waited for; the pump lets anything
    // still queued for the third arrive.
    ASSERT_TRUE(testing_support::waitUntil([&] { return read.count() >= 2; }));
    pump();
    EXPECT_EQ(sheet.titleOf(bobUid), QStringLiteral("Bob Iyer"));
    EXPECT_EQ(sheet.subtitleOf(bobUid), QStringLiteral("@bob"));
    // The title falls back from the display name to "@" and the username, and to the placeholder
    // when neither can be read.
    EXPECT_EQ(sheet.titleOf(QStringLiteral("u-nameless")), QStringLiteral("@quiet"));
    EXPECT_EQ(sheet.titleOf(QStringLiteral("u-gone")), QStringLiteral("…"));
    EXPECT_EQ(sheet.subtitleOf(QStringLiteral("u-gone")), QString());
}

// A privacy page's store, as a test watches it.
class RecordingStore final : public PrivacyChoiceStore {
public:
    QString storedMode = QStringLiteral("contacts");
    Lists storedLists{{QStringLiteral("except"), {}},
                      {QStringLiteral("only"), {QStringLiteral("u1")}}};
    // The account's choice, handed out once `accountRead` is resolved; none: nobody signed in.
    std::optional<Choice> accountChoice;
    // Holds back account() until the test resolves it, which gives a test a moment in which the
    // account's choice is unknown. It may also be resolved before start(), and the read then does
    // not wait.
    base::Promise<void> accountRead;
    // The saves and mirrors in the order they were asked for. Nothing here changes storedMode or
    // storedLists, so a test judges the state by this log and not by reading the store back.
    QStringList calls;

    [[nodiscard]] QString mode() const override { return storedMode; }
    [[nodiscard]] Lists lists() const override { return storedLists; }
    QCoro::Task<std::optional<Choice>> account() override {
        co_await accountRead;
        co_return accountChoice;
    }
    QCoro::Task<> saveMode(QString mode) override {
        calls << QStringLiteral("mode ") + mode;
        co_return;
    }
    QCoro::Task<> saveList(QString list, QStringList uids) override {
        calls << QStringLiteral("list %1 %2").arg(list, uids.join(u','));
        co_return;
    }
    QCoro::Task<> mirror(QString mode, Lists lists) override {
        // The fields are the mode, the "except" list and the "only" list. An empty or missing list
        // leaves its place blank, so the expected strings below contain double or trailing spaces
        // on purpose.
        calls << QStringLiteral("mirror %1 %2 %3")
                     .arg(mode, lists.value(QStringLiteral("except")).join(u','),
                          lists.value(QStringLiteral("only")).join(u','));
        co_return;
    }
};

// The wording is the same whichever list is named; the mode and the list are what tell two such
// choices apart.
PrivacyChoice listChoice(const char* mode, const char* list) {
    PrivacyChoice c;
    c.mode = QString::fromLatin1(mode);
    c.list = QString::fromLatin1(list);
    c.subtitle = QStringLiteral("Like “My contacts”, but you pick people to hide from");
    c.emptyHint = QStringLiteral("Tap to choose who to hide from");
    c.countPrefix = QStringLiteral("Hidden from ");
    c.pickerTitle = QStringLiteral("Hide from…");
    return c;
}

TEST(PrivacyChoice, AListModeIsStoredMirroredThenPickedAndSwitchingKeepsTheLists) {
    RecordingStore store;
    PrivacyChoice plain;
    plain.mode = QStringLiteral("contacts");
    PrivacyChoiceState state(
        {plain, listChoice("contacts_except", "except"), listChoice("only_share_with", "only")},
        store);
    QSignalSpy picker(&state, &PrivacyChoiceState::pickerWanted);
    store.accountRead.resolve();  // nobody signed in: the local copy stands
    state.start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !state.isBusy(); }));
    EXPECT_EQ(state.mode(), QStringLiteral("contacts"));
    // Without an account choice there is nothing to bring over, so loading writes nothing.
    EXPECT_TRUE(store.calls.isEmpty());
    const PrivacyChoice except = state.choices().at(1);
    EXPECT_EQ(state.subtitleOf(except),
              QStringLiteral("Like “My contacts”, but you pick people to hide from"));
    // A list can be edited while its mode is the chosen one; until then the choice shows its
    // description and not the hint or the count.
    EXPECT_FALSE(state.editsList(except));

    state.choose(QStringLiteral("contacts_except"));
    ASSERT_TRUE(picker.count() > 0 || picker.wait());
    // The mode is stored locally and mirrored to the account before the picker is asked for. The
    // two spaces are the empty "except" list, and "u1" is the untouched "only" list.
    EXPECT_EQ(store.calls, (QStringList{"mode contacts_except", "mirror contacts_except  u1"}));
    EXPECT_EQ(picker.at(0).at(0).toString(), QStringLiteral("except"));
    EXPECT_EQ(picker.at(0).at(1).toString(), QStringLiteral("Hide from…"));
    EXPECT_EQ(state.subtitleOf(except), QStringLiteral("Tap to choose who to hide from"));
    EXPECT_TRUE(state.editsList(except));

    state.applyPicked(QStringLiteral("except"), std::nullopt);  // back without "Done"
    pump();
    // Leaving the picker without a result is not the same as picking nobody: the log stays at two
    // entries, so the list is not overwritten.
    EXPECT_EQ(store.calls.size(), 2);
    state.applyPicked(QStringLiteral("except"), QStringList{QStringLiteral("u7")});
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return store.calls.size() == 4 && !state.isSaving(); }));
    EXPECT_EQ(store.calls.mid(2), (QStringList{"list except u7", "mirror contacts_except u7 u1"}));
    EXPECT_EQ(state.subtitleOf(except), QStringLiteral("Hidden from 1 contact — tap to edit"));

    state.choose(QStringLiteral("contacts"));  // the lists stay, and are mirrored
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return store.calls.size() == 6 && !state.isSaving(); }));
    // Going back to a plain mode mirrors both lists in full, "u7" and "u1", so they are still
    // there when a list mode is chosen again.
    EXPECT_EQ(store.calls.last(), QStringLiteral("mirror contacts u7 u1"));
    // A mode without a list asks for no picker, so the count stays at the one from before.
    EXPECT_EQ(picker.count(), 1);
}

// A second computer's local copy is stale: the page shows the account's choice once read,
// nothing can be chosen before, the local copy follows, and a list mode chosen there keeps the
// account's list instead of writing this computer's empty one over it.
TEST(PrivacyChoice, TheAccountsChoiceIsShownAndChangedNotTheLocalCopy) {
    RecordingStore store;
    store.storedMode = QStringLiteral("everyone");
    store.storedLists = {{QStringLiteral("except"), {}}};
    store.accountChoice = PrivacyChoiceStore::Choice{QStringLiteral("nobody"),
                                                     {{QStringLiteral("except"), {"u3", "u4"}}}};
    PrivacyChoice everyone;
    everyone.mode = QStringLiteral("everyone");
    PrivacyChoice nobody;
    nobody.mode = QStringLiteral("nobody");
    PrivacyChoiceState state({everyone, listChoice("contacts_except", "except"), nobody}, store);
    QSignalSpy picker(&state, &PrivacyChoiceState::pickerWanted);
    state.start();
    EXPECT_TRUE(state.isLoading());
    state.choose(QStringLiteral("contacts_except"));  // before the account's choice is known
    state.editList(QStringLiteral("except"));
    pump();
    // Both requests made while loading are dropped, not queued: the log checked after the account
    // is read holds nothing of them.
    EXPECT_TRUE(store.calls.isEmpty());
    EXPECT_EQ(picker.count(), 0);

    store.accountRead.resolve();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !state.isBusy(); }));
    EXPECT_EQ(state.mode(), QStringLiteral("nobody"));
    EXPECT_EQ(state.list(QStringLiteral("except")), (QStringList{"u3", "u4"}));
    // The account's choice is copied into the local store as a mode and a list. No mirror follows,
    // since the account is where it came from.
    EXPECT_EQ(store.calls, (QStringList{"mode nobody", "list except u3,u4"}));

    state.choose(QStringLiteral("contacts_except"));
    ASSERT_TRUE(picker.count() > 0 || picker.wait());
    EXPECT_EQ(store.calls.mid(2),
              (QStringList{"mode contacts_except", "mirror contacts_except u3,u4 "}));
    // The picker is given the list as it stands, so it can open with the account's two people
    // already chosen.
    EXPECT_EQ(picker.at(0).at(2).toStringList(), (QStringList{"u3", "u4"}));
    EXPECT_EQ(state.subtitleOf(state.choices().at(1)),
              QStringLiteral("Hidden from 2 contacts — tap to edit"));
}

// Alice posts a text and a photo story; Bob, who has her number, sees both and is listed
// among her viewers; once she hides her stories from him, her next one never reaches him.
TEST_F(StatusTest, TwoMembersPostWatchAndHide) {
    {
        auto s = alice.scope();
        await(alice.admin()
                  .doc(QStringLiteral("users/") + aliceUid)
                  .set({{"phoneE164", "+15550000001"},
                        {"username", "alice"},
                        {"displayName", "Alice Rao"}},
                       backend::SetOptions{true}));
    }
    auto idsOf = [](const QList<FsStatus>& list) {
        QStringList ids;
        for (const FsStatus& st : list) ids << st.id;
        return ids;
    };
    QList<FsStatus> posted;
    {
        auto s = alice.scope();
        posted << await(
            StatusesRepo::instance().postText(0xFF1565C0u, QStringLiteral("On call tonight")));
        posted << await(StatusesRepo::instance().postImage(photoBytes(), QStringLiteral("Ward 3")));
    }
    // Bob's scope stays open to the end of the test; Alice's inner scope below takes over for its
    // block and then hands back to his.
    auto s = bob.scope();
    bob.platform().contacts->setPermission(platform::ContactsPermission::granted,
                                           platform::ContactsPermission::granted);
    // The address book writes the number with spaces while the account has +15550000001, so the
    // two have to be brought to one form before they can match.
    bob.platform().contacts->setContacts(
        {platform::DeviceContact{QStringLiteral("Alice"), {QStringLiteral("+1 555 000 0001")}}});
    await(ContactBook::instance().resyncFromOs());
    // Empty until the first list arrives, which tells "nothing heard yet" from "no stories". It is
    // declared before the subscription because the callback writes to it, so it has to outlive
    // that.
    std::optional<QList<FsStatus>> seen;
    base::Subscription watching = StatusesRepo::instance().watchAllActive().listen(
        [&](const QList<FsStatus>& list) { seen = list; }, [](std::exception_ptr) {});
    ASSERT_TRUE(testing_support::waitUntil([&] { return seen && seen->size() == 2; }));
    const QStringList seenIds = idsOf(*seen);
    // Compared as sets, so the test does not depend on the order in which the two stories are
    // listed.
    EXPECT_EQ(QSet<QString>(seenIds.begin(), seenIds.end()),
              QSet<QString>({posted[0].id, posted[1].id}));

    StatusViewerState viewer(posted, aliceUid, 0);
    viewer.start();
    // Moving on shows the second story and marks it too, so both documents are expected to list
    // Bob.
    viewer.next();
    pump();
    EXPECT_EQ(stored(posted[0].id).value("viewedBy"), backend::Value(QStringList{bobUid}));
    EXPECT_EQ(stored(posted[1].id).value("viewedBy"), backend::Value(QStringList{bobUid}));

    {
        auto a = alice.scope();
        await(AppPrefs::instance().init());
        // The mode and the list are both stored before the post that has to respect them; the two
        // earlier stories stay as they were.
        await(AppPrefs::instance().setStatusPrivacy(QStringLiteral("contacts_except")));
        await(AppPrefs::instance().setStatusPrivacyExcept({bobUid}));
        const FsStatus hidden =
            await(StatusesRepo::instance().postText(0xFF1565C0u, QStringLiteral("Not for Bob")));
        posted << hidden;
    }
    // Nothing of it reaches Bob's store reads, not only his screen.
    pump(20);
    EXPECT_FALSE(idsOf(*seen).contains(posted[2].id));
    // Read through Bob's own backend and not the admin access, with the whole collection asked
    // for. Exactly two documents come back, so the third is held back by the store and not just
    // left out of his list.
    const backend::QuerySnapshot all =
        await(bob.backend().firestore().collection(QStringLiteral("statuses")).get());
    QStringList served;
    for (const backend::DocumentSnapshot& d : all.docs()) served << d.id();
    EXPECT_EQ(served.size(), 2);
    EXPECT_FALSE(served.contains(posted[2].id));
}

}  // namespace
