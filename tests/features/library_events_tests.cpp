// The meeting library, announcements and event details against the embedded backend: what
// the published documents show and which outside addresses may open.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "backend/firestore.h"
#include "backend/timestamp.h"
#include "core/firestore/events_repo.h"
#include "features/events/announcements_screen.h"
#include "features/events/event_detail_screen.h"
#include "features/events/outside_link.h"
#include "features/home_support.h"
#include "features/meetings/meeting_switch_tile.h"
#include "features/meetings/past_sessions_screen.h"
#include "platform/fake_url_launcher.h"
#include "testing/wait.h"
#include "theme/app_theme.h"
#include "ui/navigator.h"
#include "ui/network_image_view.h"

namespace {

using home_testing::HomeTest;
using testing_support::await;

// Seeds documents through the admin handle, then checks what the published-session list, the
// announcements page and the event page make of them, and which addresses reach the launcher. A
// test that opens a list page pushes it on the navigator and waits for its view to become List
// before reading sessions, announcements or tiles, because the documents arrive asynchronously.
// The launcher is a fake that records addresses, so opening a link is checked by reading its list.
// The switch tile and the link parser need no backend and run as plain tests outside the fixtures.
class LibraryTest : public HomeTest {
protected:
    // Writes one session document under `id` and waits for the write, so it is stored when the
    // call returns. It opens its own scope, so callers may seed before they take theirs.
    void publish(const QString& id, const backend::Fields& fields) {
        auto s = t.scope();
        await(t.admin().doc(QStringLiteral("published_sessions/") + id).set(fields));
    }
};

// Of 104 documents 100 must come back. The expected ends, Talk 101 and Talk 2, show both the
// descending order and where the limit cuts.
TEST_F(LibraryTest, NewestHundredFirstWithoutUndatedAndWithNullLast) {
    // Two more than the limit of 100, so that the cut shows. The times rise with `i`, from 1000 to
    // 1101 seconds, which makes Talk 101 the newest.
    for (int i = 0; i < 102; ++i) {
        // The number is padded to three digits, so 7 gives s007 and 101 gives s101.
        publish(QStringLiteral("s%1").arg(i, 3, 10, QChar(u'0')),
                {{"title", QStringLiteral("Talk %1").arg(i)},
                 {"publishedAt", backend::Timestamp{1000 + i, 0}}});
    }
    // A query ordered by a field leaves out documents that lack the field, so this one is not even
    // a candidate.
    publish(QStringLiteral("undated"), {{"title", "Never listed"}});
    // A null date is a value and does take part in the ordering, but it sorts after every real
    // date when the newest come first. It stands in 103rd place here and falls outside the limit.
    publish(QStringLiteral("nulled"), {{"title", "Null date"}, {"publishedAt", backend::Value()}});
    auto s = t.scope();
    // Empty until the first snapshot, which tells "nothing heard yet" from "heard an empty list".
    // It is declared before `sub` so that it outlives it, as the callback holds a reference to it.
    std::optional<QList<FsPublishedSession>> got;
    const base::Subscription sub = EventsRepo::instance().watchPublishedSessions().listen(
        [&](const QList<FsPublishedSession>& list) { got = list; });
    ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
    // An assertion that stops the test, since first() and last() below must not be called on an
    // empty list.
    ASSERT_EQ(got->size(), 100);
    EXPECT_EQ(got->first().title, QStringLiteral("Talk 101"));
    // Talks 101 down to 2 make exactly 100; Talks 1 and 0 are the ones cut off.
    EXPECT_EQ(got->last().title, QStringLiteral("Talk 2"));
    for (const FsPublishedSession& session : *got) EXPECT_NE(session.id, QStringLiteral("undated"));
}

// Checks the text and address helpers on plain values first, then opens two stored sessions
// through the page.
TEST_F(LibraryTest, TilesTitlesDatesThumbnailsAndOpening) {
    // The title wins once trimmed. A title of nothing but spaces counts as missing and gives way
    // to the trimmed meeting title, and with neither the fixed fallback is shown.
    const struct {
        std::optional<QString> title, meetingTitle;
        QString shown;
    } titles[] = {
        {QStringLiteral("  Spine MRI  "), QStringLiteral("Rounds"), QStringLiteral("Spine MRI")},
        {QStringLiteral("   "), QStringLiteral(" Rounds "), QStringLiteral("Rounds")},
        {std::nullopt, std::nullopt, QStringLiteral("Zelqo session")},
    };
    for (const auto& c : titles) {
        FsPublishedSession s;
        s.title = c.title;
        s.meetingTitle = c.meetingTitle;
        EXPECT_EQ(s.displayTitle(), c.shown);
    }
    auto scope = t.scope();
    FsPublishedSession session;
    // A session with no date still gets a caption, and one with no video id gets no thumbnail
    // address at all.
    EXPECT_EQ(PastSessionsScreen::dateText(session), QStringLiteral("Published"));
    EXPECT_EQ(PastSessionsScreen::thumbnailUrl(session), std::nullopt);
    // The id holds characters that mean something in an address: left raw, the slashes would split
    // the path and the question mark would start a query. It has to stay one path segment, with
    // "/" as %2F and "?" as %3F; dots need no escape.
    session.videoId = QStringLiteral("ab/../c?d");
    // The fully encoded form keeps the escapes in the string, so the comparison sees them as they
    // are sent.
    const QString thumb = PastSessionsScreen::thumbnailUrl(session)->toString(QUrl::FullyEncoded);
    EXPECT_TRUE(thumb.endsWith(QStringLiteral("/vi/ab%2F..%2Fc%3Fd/mqdefault.jpg")))
        << thumb.toStdString();

    // The later date puts this session at index 0 and the next one at index 1, which the calls to
    // open() below rely on.
    publish(QStringLiteral("web"), {{"title", "Web"},
                                    {"publishedAt", backend::Timestamp{2000, 0}},
                                    {"url", "https://video.example/w"}});
    publish(QStringLiteral("bad"), {{"title", "Bad"},
                                    {"publishedAt", backend::Timestamp{1000, 0}},
                                    {"url", "file:///etc/passwd"}});
    openNavigator();
    auto* page = new PastSessionsScreen;
    (void)nav->pushPage(page);
    ASSERT_TRUE(waitFor([&] { return page->view() == PastSessionsScreen::View::List; }));
    ASSERT_EQ(page->sessions().size(), 2);
    // The web address goes first and the file address second, so the message awaited next can be
    // put down to the second one.
    page->open(page->sessions().at(0));
    page->open(page->sessions().at(1));
    ASSERT_TRUE(waitFor([&] { return snackText() == QStringLiteral("Couldn't open the video"); }));
    // Compares the whole list, which also proves that the file address was not handed to the
    // launcher.
    EXPECT_EQ(t.platform().urlLauncher->opened(),
              (QList<QUrl>{QUrl(QStringLiteral("https://video.example/w"))}));
}

// The application's style sheet gives buttons their own height; a tile must still hold its
// whole thumbnail, fallback box included.
TEST_F(LibraryTest, ATileShowsItsWholeThumbnailUnderTheAppStyle) {
    AppTheme::apply(AppTheme::light());
    // One tile of each kind: a wrapped title with no video id, which has no thumbnail address, and
    // a one-line title with an id.
    publish(QStringLiteral("long"),
            {{"title", "A talk whose title is long enough to wrap onto a second line of the tile"},
             {"publishedAt", backend::Timestamp{2000, 0}}});
    publish(QStringLiteral("short"),
            {{"title", "Short"}, {"videoId", "v1"}, {"publishedAt", backend::Timestamp{1000, 0}}});
    auto s = t.scope();
    openNavigator();
    auto* page = new PastSessionsScreen;
    (void)nav->pushPage(page);
    ASSERT_TRUE(waitFor([&] { return page->view() == PastSessionsScreen::View::List; }));
    // Sizes mean something only after the layout has run, so pending work is finished before the
    // tiles are measured.
    settle();
    const QList<QWidget*> tiles = page->findChildren<QWidget*>(QStringLiteral("session_tile"));
    ASSERT_EQ(tiles.size(), 2);
    for (QWidget* tile : tiles) {
        auto* thumb = tile->findChild<ui::NetworkImageView*>();
        ASSERT_NE(thumb, nullptr);
        // The thumbnail must keep its full 88 by 50 and lie inside the tile. geometry() is in the
        // parent's coordinates, so comparing it with the tile's rect() is right only while the
        // thumbnail is a direct child of the tile.
        EXPECT_EQ(thumb->size(), QSize(88, 50));
        EXPECT_TRUE(tile->rect().contains(thumb->geometry()))
            << "tile height " << tile->height() << ", thumbnail bottom "
            << thumb->geometry().bottom();
    }
    // The style sheet belongs to the application object and would otherwise carry over into the
    // tests that run after this one.
    qApp->setStyleSheet(QString());
}

// A title longer than two lines ends its second line with "…" rather than being cut through a
// third line at the label's edge.
TEST_F(LibraryTest, ALongTitleIsElidedOnItsSecondLine) {
    AppTheme::apply(AppTheme::light());
    const QString title = QStringLiteral(
        "Grand rounds: a very long talk title about acute coronary syndromes in the emergency "
        "department, their triage, imaging, early management and follow-up in clinic");
    publish(QStringLiteral("long"),
            {{"title", title}, {"publishedAt", backend::Timestamp{2000, 0}}});
    auto s = t.scope();
    // A narrow window, so that the title needs more than the two lines it may have.
    openNavigator(QSize(420, 760));
    auto* page = new PastSessionsScreen;
    (void)nav->pushPage(page);
    ASSERT_TRUE(waitFor([&] { return page->view() == PastSessionsScreen::View::List; }));
    settle();
    auto* label = page->findChild<QLabel*>(QStringLiteral("session_title"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    // Lays out the text the label really holds, already shortened, at the label's own width. The
    // 10000 px height is just room to spare, so the result's height is what the wrapped lines
    // need, and it must not exceed the label's.
    const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 10000),
                                                           Qt::TextWordWrap, label->text());
    EXPECT_LE(needed.height(), label->height()) << label->text().toStdString();
    qApp->setStyleSheet(QString());
}

// A switch whose subtitle wraps is as tall as its lines: none is clipped at the bottom.
TEST(MeetingSwitch, AWrappedSubtitleIsNotClipped) {
    QWidget box;
    auto* column = new QVBoxLayout(&box);
    auto* tile = new MeetingSwitchTile(
        QStringLiteral("Add meeting passcode"),
        QStringLiteral("Guests who join with the link must also type the passcode before the "
                       "host lets them in"),
        &box);
    column->addWidget(tile);
    // The stretch takes the spare height, so the tile gets the height it asks for and is not
    // pulled out to fill the 400 px box.
    column->addStretch(1);
    // At 260 px the subtitle cannot fit on one line, which is the case under test.
    box.resize(260, 400);
    box.show();
    QCoreApplication::processEvents();
    // Takes the last label for the subtitle, so it depends on the order in which the tile creates
    // its labels.
    QLabel* subtitle = tile->findChildren<QLabel*>().last();
    ASSERT_TRUE(subtitle->isVisible());
    const QRect needed = subtitle->fontMetrics().boundingRect(QRect(0, 0, subtitle->width(), 10000),
                                                              Qt::TextWordWrap, subtitle->text());
    // Two separate ways to clip: the label shorter than its wrapped text, or the label reaching
    // past the tile's lower edge.
    EXPECT_GE(subtitle->height(), needed.height());
    EXPECT_LE(subtitle->geometry().bottom(), tile->height());
}

// A title-only switch is a full row in a parent layout, the title and the switch inside it;
// it once took its height from a layout with nothing to wrap and was laid out 0 px tall.
TEST(MeetingSwitch, ATitleOnlySwitchIsARowTallAndTakesAClick) {
    QWidget box;
    auto* column = new QVBoxLayout(&box);
    // With no gap between the rows, a tile of the wrong height would meet its neighbour at once.
    column->setSpacing(0);
    auto* tile = new MeetingSwitchTile(QStringLiteral("Join with camera on"), {}, &box);
    auto* below = new MeetingSwitchTile(QStringLiteral("Join with microphone on"), {}, &box);
    column->addWidget(tile);
    column->addWidget(below);
    column->addStretch(1);
    box.resize(360, 400);
    box.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(tile->isVisible());
    // 44 px is the least height of a full row.
    EXPECT_GE(tile->height(), 44);
    QLabel* title = tile->findChildren<QLabel*>().first();
    EXPECT_EQ(title->text(), QStringLiteral("Join with camera on"));
    EXPECT_GE(title->height(), title->sizeHint().height());
    EXPECT_LE(title->geometry().bottom(), tile->height());
    // QRect::bottom() is the last row inside the rectangle, y + height - 1. A tile at y 10 and 44
    // tall ends at 53, and the next may start at 54.
    EXPECT_GE(below->y(), tile->geometry().bottom());
    EXPECT_FALSE(tile->isChecked());
    // Where the tile is laid out, the click lands on it and not on its neighbour.
    QWidget* hit = box.childAt(tile->geometry().center());
    ASSERT_NE(hit, nullptr);
    // childAt() gives the innermost widget at that point, perhaps a label inside the tile, so the
    // point is mapped from the box into that widget's coordinates before the click.
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&box, tile->geometry().center()));
    EXPECT_TRUE(tile->isChecked());
    EXPECT_FALSE(below->isChecked());
}

// Each address is parsed twice, by default and with mail allowed, so the mail flag is seen to
// admit mailto and nothing else.
TEST(OutsideLinks, OnlyWebLinksOpenAndMailOnlyWhereAllowed) {
    const struct {
        const char* text;
        bool web, withMail;
    } cases[] = {
        {"https://conf.example/day1", true, true},
        {"http://conf.example", true, true},
        {"  https://conf.example/x  ", true, true},
        {"mailto:desk@conf.example", false, true},
        {"javascript:alert(1)", false, false},
        {"file:///home/me/.ssh/id_rsa", false, false},
        {"zelqo://m/abc", false, false},
        {"https://", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutsideLink::parse(QString::fromLatin1(c.text)).has_value(), c.web) << c.text;
        EXPECT_EQ(OutsideLink::parse(QString::fromLatin1(c.text), true).has_value(), c.withMail)
            << c.text;
    }
}

// Adds nothing to HomeTest; it groups the announcement and event tests under a name of their own.
class EventsTest : public HomeTest {};

// Two of the three announcements are listed, newest first, and one of those two offers a link.
TEST_F(EventsTest, AnnouncementsListOnlyActiveOnesWithTheirLinks) {
    {
        auto s = t.scope();
        // This document and the next have no `active` field and are still listed, so a missing
        // flag counts as active.
        await(t.admin()
                  .doc(QStringLiteral("announcements/a"))
                  .set({{"title", "Board exam"},
                        {"body", "Dates out"},
                        {"link", "https://exam.example"},
                        {"createdAt", backend::Timestamp{2000, 0}}}));
        await(t.admin()
                  .doc(QStringLiteral("announcements/b"))
                  .set({{"title", "Plain"},
                        {"body", "No link"},
                        {"link", ""},
                        {"createdAt", backend::Timestamp{1500, 0}}}));
        // The newest of the three, yet switched off. If the flag were ignored it would come first,
        // so the check on the first title covers it as well as the count.
        await(t.admin()
                  .doc(QStringLiteral("announcements/c"))
                  .set({{"title", "Old news"},
                        {"active", false},
                        {"createdAt", backend::Timestamp{3000, 0}}}));
    }
    openNavigator();
    auto s = t.scope();
    auto* page = new AnnouncementsScreen;
    (void)nav->pushPage(page);
    ASSERT_TRUE(waitFor([&] { return page->view() == AnnouncementsScreen::View::List; }));
    ASSERT_EQ(page->announcements().size(), 2);
    EXPECT_EQ(page->announcements().first().title, QStringLiteral("Board exam"));
    const QList<QAbstractButton*> links =
        page->findChildren<QAbstractButton*>(QStringLiteral("open_link"));
    // Two announcements are listed but a single button exists, so Plain got none.
    ASSERT_EQ(links.size(), 1);
    links.first()->click();
    ASSERT_TRUE(waitFor([&] { return !t.platform().urlLauncher->opened().isEmpty(); }));
    EXPECT_EQ(t.platform().urlLauncher->opened().first(),
              QUrl(QStringLiteral("https://exam.example")));
}

TEST_F(EventsTest, AnEventOffersOnlyTheWaysToAttendItHas) {
    auto s = t.scope();
    // Collects the names of the three attend buttons in the order they are found and passes over
    // other buttons on the page. It returns copied strings, so the result may outlive a temporary
    // screen.
    const auto buttons = [](const EventDetailScreen& screen) {
        QStringList names;
        for (QAbstractButton* b : screen.findChildren<QAbstractButton*>()) {
            if (b->objectName() == QLatin1String("join_in_app") ||
                b->objectName() == QLatin1String("join_meeting_url") ||
                b->objectName() == QLatin1String("event_details_url"))
                names.append(b->objectName());
        }
        return names;
    };
    FsEvent event;
    event.startsAt = home_testing::local(2026, 12, 18, 9, 0);
    EXPECT_TRUE(buttons(EventDetailScreen(event)).isEmpty());
    EXPECT_EQ(EventDetailScreen::when(event), QStringLiteral("Fri, Dec 18 · 9:00 AM"));
    // Only the start is dated in the text: an end on the next day still adds just its time.
    event.endsAt = home_testing::local(2026, 12, 19, 17, 30);
    EXPECT_EQ(EventDetailScreen::when(event), QStringLiteral("Fri, Dec 18 · 9:00 AM – 5:30 PM"));

    // Each way to attend depends on its own field: the meeting id alone gives one button, and the
    // two addresses add theirs after it, in the order compared below.
    event.meetingId = QStringLiteral("m1");
    EXPECT_EQ(buttons(EventDetailScreen(event)), QStringList{QStringLiteral("join_in_app")});
    event.meetingUrl = QStringLiteral("https://meet.example/x");
    event.externalUrl = QStringLiteral("https://conf.example");
    EventDetailScreen all(event);
    EXPECT_EQ(buttons(all), (QStringList{"join_in_app", "join_meeting_url", "event_details_url"}));
    EXPECT_EQ(all.joinInAppButton()->text(), QStringLiteral("Join in Zelqo"));
}

TEST_F(EventsTest, JoiningInTheProgramOpensTheLobbyAndABadIdIsNotFound) {
    openNavigator();
    auto s = t.scope();
    FsEvent event;
    // The question mark would begin a query if it went into the location unescaped. The lobby must
    // still be reached, and then report that no such meeting exists.
    event.meetingId = QStringLiteral("x?y");
    auto* page = new EventDetailScreen(event);
    (void)nav->pushPage(page);
    settle();
    page->joinInAppButton()->click();
    settle();
    EXPECT_EQ(patterns().last(), QStringLiteral("/m/:id"));
    // The label is there from the start and is shown only when there is an error, hence first the
    // check for null and then the wait for visibility.
    auto* error = nav->topPage()->findChild<QLabel*>(QStringLiteral("lobby_error"));
    ASSERT_NE(error, nullptr);
    ASSERT_TRUE(waitFor([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text(), QStringLiteral("Meeting not found. The link may have expired."));
}

}  // namespace
