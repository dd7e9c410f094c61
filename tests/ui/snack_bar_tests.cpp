/*
 * Checks how snack bars queue, run out, close and place themselves on the host of a shown
 * navigator, with a fake clock that the tests advance by hand. A test asks the host for one or
 * more bars, then advances the clock, clicks, resizes or opens something, and reads back the
 * current text, the bar's geometry or the reason its promise gives. Closing a bar and showing the
 * next are two steps with kGap between them, so a test must advance by that gap before it looks
 * for the next one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/icon_button.h"
#include "ui/snack_bar.h"
#include "ui/snack_bar_host.h"
#include "ui_fixture.h"

namespace ui_testing {
namespace {

using namespace std::chrono_literals;

class SnackBarTest : public UiFixture {
protected:
    // A page has to be on the stack before the first bar, because the placement tests put their
    // own widgets on top().
    SnackBarTest() { nav->go(QStringLiteral("/home")); }
    ui::SnackBarHost& host() { return nav->snackBars(); }

    // Passing nullopt here asks for a bar that stays. It is not the same as leaving the spec's
    // duration untouched, which gives the default.
    static ui::SnackBarSpec spec(const QString& text, std::optional<base::Millis> duration) {
        ui::SnackBarSpec s;
        s.text = text;
        s.duration = duration;
        return s;
    }
};

struct DurationCase {
    std::optional<base::Millis> duration;  // nothing: the default
    base::Millis expected;
};

class SnackBarDuration : public SnackBarTest, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(SnackBarDuration, StaysExactlyItsDuration) {
    const DurationCase c = GetParam();
    base::Promise<ui::SnackBarClosedReason> closed;
    // The default can only be tested by never assigning duration: sent through spec(), the empty
    // value would overwrite it and the bar would stay.
    if (c.duration) {
        closed = host().show(spec(QStringLiteral("Cache cleared"), c.duration));
    } else {
        ui::SnackBarSpec s;
        s.text = QStringLiteral("Cache cleared");
        closed = host().show(s);
    }
    ASSERT_TRUE(host().isShowing());
    // The edge is checked from both sides: a 4000 ms bar must still be up at 3999 ms and be gone
    // at 4000 ms.
    clock->advance(c.expected - 1ms);
    EXPECT_TRUE(host().isShowing());
    clock->advance(1ms);
    EXPECT_FALSE(host().isShowing());
    // Waiting does not advance the fake clock, so the promise is awaited only once the bar has
    // closed.
    EXPECT_EQ(QCoro::waitFor(awaitPromise(closed)), ui::SnackBarClosedReason::Timeout);
}

INSTANTIATE_TEST_SUITE_P(Durations, SnackBarDuration,
                         ::testing::Values(DurationCase{std::nullopt, 4000ms},
                                           DurationCase{2000ms, 2000ms},
                                           DurationCase{6000ms, 6000ms},
                                           DurationCase{8000ms, 8000ms},
                                           DurationCase{10000ms, 10000ms}));

TEST_F(SnackBarTest, OneAtATimeInTheOrderAsked) {
    host().show(spec(QStringLiteral("first"), 4000ms));
    host().show(spec(QStringLiteral("second"), 2000ms));
    host().show(spec(QStringLiteral("third"), 2000ms));
    EXPECT_EQ(host().currentText(), QStringLiteral("first"));
    // The bar being shown is not counted as queued: three were asked for, one is up, two wait.
    EXPECT_EQ(host().queuedCount(), 2);

    // With times counted from asking, the second bar's 2000 ms would have run out while the first
    // was still up. Counted from showing, it lasts until 6000 ms plus one gap.
    clock->advance(4000ms);
    EXPECT_FALSE(host().isShowing());  // the first one is leaving
    clock->advance(ui::SnackBarHost::kGap);
    EXPECT_EQ(host().currentText(), QStringLiteral("second"));
    // The second one's time starts when it is shown, not when it was asked for.
    clock->advance(1999ms);
    EXPECT_EQ(host().currentText(), QStringLiteral("second"));
    // One advance covers both the last millisecond and the gap that starts when it ends, so a
    // timer set during an advance has to fire within the same advance.
    clock->advance(1ms + ui::SnackBarHost::kGap);
    EXPECT_EQ(host().currentText(), QStringLiteral("third"));
    EXPECT_EQ(host().queuedCount(), 0);
}

TEST_F(SnackBarTest, ActionRunsOnceClosesTheBarAndLetsTheNextIn) {
    int runs = 0;
    ui::SnackBarSpec withAction = spec(QStringLiteral("Alice is waiting to join"), 6000ms);
    withAction.actionLabel = QStringLiteral("Admit");
    withAction.onAction = [&runs] { ++runs; };
    auto closed = host().show(withAction);
    host().show(spec(QStringLiteral("next"), 4000ms));
    ui::SnackBar* bar = host().currentBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->actionButton(), nullptr);
    EXPECT_EQ(bar->actionButton()->text(), QStringLiteral("Admit"));

    // The click alone must run the action and close the bar; neither the clock nor the event loop
    // is moved before the checks. The queued bar still waits for the gap.
    QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(host().isShowing());
    EXPECT_EQ(QCoro::waitFor(awaitPromise(closed)), ui::SnackBarClosedReason::Action);
    clock->advance(ui::SnackBarHost::kGap);
    EXPECT_EQ(host().currentText(), QStringLiteral("next"));
}

TEST_F(SnackBarTest, WithoutDurationItStaysUntilDismissed) {
    auto closed = host().show(spec(QStringLiteral("Scheduled \"Rounds\""), std::nullopt));
    clock->advance(std::chrono::hours(1));
    ASSERT_TRUE(host().isShowing());
    ASSERT_NE(host().currentBar()->closeButton(), nullptr);
    QTest::mouseClick(host().currentBar()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(host().isShowing());
    EXPECT_EQ(QCoro::waitFor(awaitPromise(closed)), ui::SnackBarClosedReason::Dismissed);
}

TEST_F(SnackBarTest, OutlivesThePageThatAskedForIt) {
    nav->push(QStringLiteral("/chat"));
    QPointer<ProbePage> chat = top();
    // The host is looked up from the page but belongs to the navigator, which is why the bar
    // survives the pop.
    ui::SnackBarHost::of(chat).showMessage(QStringLiteral("Could not open support chat: offline"));
    nav->pop();
    // The popped page is deleted later, from the event loop. Without this the QPointer could still
    // hold it, and the test would not show that the bar outlives the page.
    settle();
    EXPECT_TRUE(chat.isNull());
    EXPECT_EQ(host().currentText(), QStringLiteral("Could not open support chat: offline"));
    EXPECT_TRUE(host().currentBar()->isVisible());
    clock->advance(ui::SnackBarSpec::kDefaultDuration);
    EXPECT_FALSE(host().isShowing());
}

TEST_F(SnackBarTest, SitsAboveWhatThePageKeepsClearWhileItShows) {
    ProbePage* page = top();
    auto* button = new QWidget(page);
    // In the fixture's 600 pixel high navigator the button's top is at 520, so the bar's bottom
    // has to lie from 473 to 519.
    button->setGeometry(20, nav->height() - 80, 200, 48);
    ui::SnackBarHost::keepClear(button);
    button->show();

    host().showMessage(QStringLiteral("Saved"));
    const QRect bar = host().currentBar()->geometry();
    EXPECT_LE(bar.bottom(), button->geometry().top() - 1);
    EXPECT_GT(bar.bottom(), button->geometry().top() - 48);  // just above, not far up

    // A hidden one leaves the bottom free again; a resize places the bar anew.
    button->hide();
    // At the new height of 620 the bar's bottom must be at 588 or lower, which is over the place
    // the button would keep clear if it still counted.
    nav->resize(nav->width(), nav->height() + 20);
    EXPECT_GE(host().currentBar()->geometry().bottom(), nav->height() - 32);

    // Only the top page's marks count.
    button->show();
    nav->push(QStringLiteral("/chat"));
    nav->resize(nav->width(), nav->height() - 20);
    EXPECT_GE(host().currentBar()->geometry().bottom(), nav->height() - 32);
}

// A bar that stays (the scheduled meeting's) moves off a mark shown after it came up, as a
// chat opened in the wide pane shows its composer, and a click on the mark reaches it.
TEST_F(SnackBarTest, MovesOffAMarkThatAppearsWhileItShows) {
    host().show(spec(QStringLiteral("Scheduled \"Rounds\""), std::nullopt));
    const int atBottom = host().currentBar()->geometry().bottom();
    ProbePage* page = top();
    auto* composer = new QPushButton(page);
    // The top edge is at 544. The bar has to be above it right after show(), with no resize and no
    // event loop in between.
    composer->setGeometry(200, nav->height() - 56, 200, 48);
    ui::SnackBarHost::keepClear(composer);
    composer->show();
    EXPECT_LT(host().currentBar()->geometry().bottom(), composer->geometry().top());
    int clicks = 0;
    QObject::connect(composer, &QPushButton::clicked, composer, [&] { ++clicks; });
    const QPoint middle = composer->mapTo(nav.get(), composer->rect().center());
    // childAt gives the topmost widget at that point, so a bar still lying over the composer would
    // take the click and leave the count at 0.
    QWidget* hit = nav->childAt(middle);
    ASSERT_NE(hit, nullptr);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(nav.get(), middle));
    EXPECT_EQ(clicks, 1);
    composer->hide();
    EXPECT_EQ(host().currentBar()->geometry().bottom(), atBottom);
}

// While a bottom sheet is open its buttons are not under the bar: the bar rises above the
// sheet, and goes back down once the sheet has closed.
TEST_F(SnackBarTest, RisesAboveAnOpenBottomSheet) {
    host().show(spec(QStringLiteral("Scheduled \"Rounds\""), std::nullopt));
    const int atBottom = host().currentBar()->geometry().bottom();
    auto* content = new QWidget;
    content->setMinimumHeight(160);
    auto* sheet = new ui::BottomSheet(content);
    sheet->open(*nav);
    sheet->finishAnimation();
    settle();
    // The content's rectangle is taken into the navigator's coordinates so that it can be compared
    // with the bar's geometry.
    const QRect panel(content->mapTo(nav.get(), QPoint(0, 0)), content->size());
    EXPECT_LT(host().currentBar()->geometry().bottom(), panel.top());
    EXPECT_FALSE(host().currentBar()->geometry().intersects(panel));
    sheet->close();
    settle();
    EXPECT_EQ(host().currentBar()->geometry().bottom(), atBottom);
}

// A bar whose offer no longer holds is taken back by its tag, queued or shown; others stay.
TEST_F(SnackBarTest, WithdrawTakesBackOnlyTheBarsOfItsTag) {
    ui::SnackBarSpec scheduled = spec(QStringLiteral("Scheduled"), std::nullopt);
    scheduled.tag = QStringLiteral("meeting:m1");
    auto shown = host().show(scheduled);
    auto other = host().show(spec(QStringLiteral("Saved"), 4000ms));
    // The same spec is shown again with an untagged bar between, so the withdrawal has to reach
    // both the shown bar and one further back in the queue.
    auto queued = host().show(scheduled);
    host().withdraw(QStringLiteral("meeting:m2"));
    EXPECT_EQ(host().currentText(), QStringLiteral("Scheduled"));
    host().withdraw(QStringLiteral("meeting:m1"));
    EXPECT_EQ(QCoro::waitFor(awaitPromise(shown)), ui::SnackBarClosedReason::Removed);
    EXPECT_EQ(QCoro::waitFor(awaitPromise(queued)), ui::SnackBarClosedReason::Removed);
    clock->advance(ui::SnackBarHost::kGap);
    EXPECT_EQ(host().currentText(), QStringLiteral("Saved"));
    EXPECT_EQ(host().queuedCount(), 0);
}

TEST_F(SnackBarTest, ClearDropsTheQueue) {
    auto first = host().show(spec(QStringLiteral("a"), 4000ms));
    auto second = host().show(spec(QStringLiteral("b"), 4000ms));
    host().clear();
    clock->advance(10000ms);
    EXPECT_FALSE(host().isShowing());
    // The reason is what proves the drop: a bar that had been left to run out would give Timeout.
    EXPECT_EQ(QCoro::waitFor(awaitPromise(first)), ui::SnackBarClosedReason::Removed);
    EXPECT_EQ(QCoro::waitFor(awaitPromise(second)), ui::SnackBarClosedReason::Removed);
}

// A theme switch under the program's style sheet: a new palette, then a new sheet, which
// polishes every widget again (and, under a sheet, a widget's palette is the application's,
// not its parent's). The bar's text stays readable on its ground in each theme.
TEST_F(SnackBarTest, ItsTextStaysReadableOnItsGroundAcrossAThemeSwitch) {
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, QColor(0x0B, 0x14, 0x1A));
        dark.setColor(group, QPalette::WindowText, QColor(0xE9, 0xED, 0xEF));
        dark.setColor(group, QPalette::Base, QColor(0x11, 0x1B, 0x21));
        dark.setColor(group, QPalette::Text, QColor(0xE9, 0xED, 0xEF));
    }
    // A sheet is in force before the bar is made, so the bar meets the style sheet's handling of
    // palettes from its first polish.
    qApp->setStyleSheet(QStringLiteral("QToolTip { padding: 4px; }"));
    host().showMessage(QStringLiteral("Couldn't start call: You can't call this person."));
    ui::SnackBar* bar = host().currentBar();
    ASSERT_NE(bar, nullptr);
    settle();
    int round = 0;
    // Dark, light, dark takes the switch in both directions. The padding grows from 1 to 3 pixels,
    // so each round sets a different sheet.
    for (const QPalette& theme : {dark, light, dark}) {
        SCOPED_TRACE(round);
        QApplication::setPalette(theme);
        qApp->setStyleSheet(QStringLiteral("QToolTip { padding: %1px; }").arg(++round));
        settle();
        const QImage picture = bar->grab().toImage();
        const QColor ground = picture.pixelColor(picture.width() / 2, 3);
        auto* label = bar->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        const QRect text(label->mapTo(bar, QPoint(0, 0)), label->size());
        int gap = 0;
        // Looks for the pixel in the label whose lightness, from 0 to 255, is furthest from the
        // ground's. Text at 240 on a ground of 50 gives 190 and passes; text at 130 gives 80 and
        // fails.
        for (int y = text.top(); y <= text.bottom(); ++y) {
            for (int x = text.left(); x <= text.right(); ++x)
                gap = std::max(gap,
                               std::abs(picture.pixelColor(x, y).lightness() - ground.lightness()));
        }
        EXPECT_GE(gap, 120);
    }
    // Sheet and palette belong to the application, which later tests share, so both are put back.
    qApp->setStyleSheet(QString());
    QApplication::setPalette(light);
}

}  // namespace
}  // namespace ui_testing
