// Corners that once read in one theme only: the new group's permission check boxes, the
// share target's file tile and the meeting page's detail captions. Each is built in one theme and
// drawn in both (a theme switch must repaint it), and its ink is measured against its ground in the
// picture. The pictures are saved under ZELQO_SHOTS (/tmp/readable-shots else) for looking at.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QStyleOptionButton>
#include <QTemporaryDir>

#include "core/firestore/meetings_repo.h"
#include "core/sharing/incoming_share_file.h"
#include "features/group/new_group_screen.h"
#include "features/meetings/meeting_join_screen.h"
#include "features/meetings/meeting_join_state.h"
#include "features/meetings/pending_requests_panel.h"
#include "features/share/share_preview_strip.h"
#include "testing/shots.h"
#include "testing/test_environment.h"
#include "testing/wait.h"
#include "theme/app_theme.h"
#include "ui/glyph_view.h"
#include "ui/navigator.h"

namespace {

// The widest lightness gap (0..255) between `ground` and any pixel of `area` in `picture`.
int inkGap(const QImage& picture, const QRect& area, const QColor& ground) {
    // The result starts at 0, so an area that lies wholly outside the picture reports no ink at
    // all and falls short of the thresholds the tests ask for. With a ground of lightness 250 and
    // a darkest pixel of 40 the answer is 210; a lighter pixel counts the same way, which lets one
    // function serve dark themes too.
    int gap = 0;
    // Clipping keeps pixelColor within the picture. QRect's right() and bottom() name the last
    // pixel inside, hence the <= in both loops; an empty intersection has its bottom above its
    // top, so the loops do not run.
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            gap =
                std::max(gap, std::abs(picture.pixelColor(x, y).lightness() - ground.lightness()));
    }
    return gap;
}

// Turns a rectangle in the child's own coordinates into one in the root's, for reading pixels out
// of a grab of that same root. The root has to be an ancestor of the child, as mapTo requires, and
// the two agree pixel for pixel at a device pixel ratio of 1.
QRect areaIn(QWidget* root, QWidget* child, const QRect& local) {
    return local.translated(child->mapTo(root, QPoint(0, 0)));
}

// Built at the first call and shared by the tests of this file, so their pictures land in one
// folder.
const testing_support::Shots& shots() {
    static const testing_support::Shots kShots(QStringLiteral("/tmp/readable-shots"));
    return kShots;
}

// The outer loops take the theme a page is built in from here, while forEachTheme supplies the one
// it is shown in. The pairs where the two differ are those that reveal a colour fixed at
// construction.
const std::pair<const char*, ThemeData> kBuiltIn[] = {{"light", AppTheme::light()},
                                                      {"dark", AppTheme::dark()}};

}  // namespace

TEST(ReadableCorners, TheNewGroupsCheckBoxesShowOnAndOffInBothThemes) {
    testing_support::TestEnvironment t;
    t.signIn(QStringLiteral("+15550000001"));
    auto s = t.scope();
    for (const auto& builtIn : kBuiltIn) {
        // A plain name, not a structured binding: the lambdas below read it.
        const char* built = builtIn.first;
        SCOPED_TRACE(built);
        // Applied before the screen is constructed: a colour the screen reads just once, in its
        // constructor, is then this theme's and stands out wrongly when the other theme is shown.
        testing_support::applyTheme(builtIn.second);
        ui::Navigator nav;
        nav.resize(420, 760);
        auto* form = new NewGroupScreen;
        (void)nav.pushPage(form, ui::PageOptions{ui::PageTransition::None});
        nav.show();
        testing_support::pump(10);
        // The list is taken once and used in both themes, so it relies on a theme switch
        // repainting these boxes and not replacing them.
        const QList<QCheckBox*> boxes = form->findChildren<QCheckBox*>();
        ASSERT_GE(boxes.size(), 3);
        // These two gather the states met over the boxes and themes. Without them the test would
        // still pass if the form came up with its boxes all on or all off, leaving one drawing
        // unmeasured.
        bool sawOn = false;
        bool sawOff = false;
        testing_support::forEachTheme([&](const QString& shown) {
            testing_support::pump(10);
            const QImage picture = nav.grab().toImage();
            shots().save(
                QStringLiteral("new-group-built-%1-shown-%2").arg(QLatin1String(built), shown),
                picture);
            for (QCheckBox* box : boxes) {
                QStyleOptionButton option;
                option.initFrom(box);
                // The style gives the small square alone, in the box's own coordinates. Measuring
                // the whole widget would let the label's dark text pass for the mark.
                const QRect indicator =
                    box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
                const QColor ground = box->palette().color(box->backgroundRole());
                EXPECT_GE(inkGap(picture, areaIn(&nav, box, indicator), ground), 80)
                    << shown.toStdString() << ": " << box->text().toStdString()
                    << (box->isChecked() ? " (on)" : " (off)");
                (box->isChecked() ? sawOn : sawOff) = true;
            }
        });
        EXPECT_TRUE(sawOn && sawOff);
    }
}

TEST(ReadableCorners, TheShareTargetsFileTileShowsInBothThemes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("discharge-summary.pdf"));
    QFile file(path);
    // The strip is given a file that really exists on disk, holding just the eight bytes of a PDF
    // header.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4");
    file.close();
    const QList<IncomingShareFile> files{
        {path, QStringLiteral("discharge-summary.pdf"), QStringLiteral("application/pdf")}};
    for (const auto& builtIn : kBuiltIn) {
        // A plain name, not a structured binding: the lambdas below read it.
        const char* built = builtIn.first;
        SCOPED_TRACE(built);
        testing_support::applyTheme(builtIn.second);
        QWidget page;
        // The page paints its own background from the palette, which gives the tile a themed
        // ground to be compared with.
        page.setAutoFillBackground(true);
        page.resize(480, SharePreviewStrip::kHeight);
        auto* strip = new SharePreviewStrip(files, &page);
        strip->resize(page.size());
        page.show();
        testing_support::pump(10);
        QWidget* tile = strip->findChild<QWidget*>(QStringLiteral("share_tile"));
        ASSERT_NE(tile, nullptr);
        auto* glyph = tile->findChild<ui::GlyphView*>();
        ASSERT_NE(glyph, nullptr);
        QLabel* name = nullptr;
        // The label must carry the full file name; a shortened one would leave `name` null and
        // stop the test below.
        for (QLabel* label : tile->findChildren<QLabel*>()) {
            if (label->text() == QLatin1String("discharge-summary.pdf")) name = label;
        }
        ASSERT_NE(name, nullptr);
        testing_support::forEachTheme([&](const QString& shown) {
            testing_support::pump(10);
            const QImage picture = page.grab().toImage();
            shots().save(QStringLiteral("share-file-tile-built-%1-shown-%2")
                             .arg(QLatin1String(built), shown),
                         picture);
            // Sampled 4 pixels from the right edge at half height, x = 476 on this 480 wide page,
            // where a single tile does not reach.
            const QColor ground = picture.pixelColor(page.width() - 4, page.height() / 2);
            // A point 3 pixels in from the tile's lower right corner, clear of glyph and name, so
            // its colour is the tile's plain fill.
            const QPoint blank = tile->mapTo(&page, QPoint(tile->width() - 3, tile->height() - 3));
            const QColor fill = picture.pixelColor(blank);
            // The tile stands out from the page, and its glyph and name from the tile.
            EXPECT_GE(std::abs(fill.lightness() - ground.lightness()), 8) << shown.toStdString();
            // The thresholds rise with what has to be read: 8 for the tile against the page, 60
            // for the glyph, 120 for the name.
            EXPECT_GE(inkGap(picture, areaIn(&page, glyph, glyph->rect()), fill), 60)
                << shown.toStdString();
            EXPECT_GE(inkGap(picture, areaIn(&page, name, name->rect()), fill), 120)
                << shown.toStdString();
        });
    }
}

// The meeting page's captions ("Participants", "Mode") follow a theme switch, and a request
// under a long name (another member's choice) is cut in its row instead of widening the page
// past its window.
TEST(ReadableCorners, TheMeetingPagesCaptionsFollowTheThemeAndALongRequestFits) {
    testing_support::TestEnvironment host;
    // Made from the host's environment, the guest works on the same store, so its request can
    // reach the host's page.
    testing_support::TestEnvironment guest{host};
    host.signIn(QStringLiteral("+15550000001"));
    guest.signIn(QStringLiteral("+15550000002"));
    FsMeeting meeting;
    {
        auto s = host.scope();
        NewMeeting options;
        options.title = QStringLiteral("Grand rounds");
        meeting = testing_support::await(MeetingsRepo::instance().create(options));
    }
    {
        // The repository is reached through instance(), so the scope in force decides who asks.
        // The block ends it before the host's own scope opens below.
        auto s = guest.scope();
        testing_support::await(MeetingsRepo::instance().requestJoin(
            meeting.id, QStringLiteral("Dr ") + QString(60, u'W'), QStringLiteral("wide")));
    }
    auto s = host.scope();
    testing_support::applyTheme(AppTheme::light());
    ui::Navigator nav;
    nav.resize(420, 760);
    auto* lobby = new MeetingJoinScreen(meeting.id);
    (void)nav.pushPage(lobby, ui::PageOptions{ui::PageTransition::None});
    nav.show();
    // The request arrives through the event loop; until then the panel has no admit button to
    // find.
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return lobby->state().pendingRequests().size() == 1; }));
    testing_support::forEachTheme([&](const QString& shown) {
        testing_support::pump(10);
        const QImage picture = nav.grab().toImage();
        shots().save(QStringLiteral("meeting-page-built-light-shown-") + shown, picture);
        int captions = 0;
        for (QLabel* label : lobby->findChildren<QLabel*>()) {
            if (label->text() != QLatin1String("Participants") &&
                label->text() != QLatin1String("Mode"))
                continue;
            const QColor ground = lobby->palette().color(QPalette::Window);
            EXPECT_GE(inkGap(picture, areaIn(&nav, label, label->rect()), ground), 60)
                << shown.toStdString() << ": " << label->text().toStdString();
            ++captions;
        }
        // Guards the loop above: with a caption renamed or absent it would measure fewer labels
        // and still pass.
        EXPECT_EQ(captions, 2) << shown.toStdString();
        auto* admit = lobby->pendingPanel()->findChild<QWidget*>(QStringLiteral("admit_request"));
        // A failed ASSERT inside the lambda leaves the lambda alone, so the other theme is still
        // drawn and checked.
        ASSERT_NE(admit, nullptr);
        // The point at x = width is one past the button's last pixel, so a button ending flush
        // with the 420 wide window passes. The 63 character name above would push it out if the
        // row did not cut it.
        EXPECT_LE(admit->mapTo(&nav, QPoint(admit->width(), 0)).x(), nav.width())
            << shown.toStdString();
    });
}
