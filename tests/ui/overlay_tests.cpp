/*
 * Checks how dialogs, bottom sheets and drawers open over a page, how far they grow and what
 * answer they give. A test obtains a task from ask, confirm, show or result, acts on the overlay
 * with simulated clicks, keys, wheel turns or drags, and then reads the answer with waitFor. The
 * calls that return a task open the overlay before they first suspend, so it can be looked up on
 * the very next line. Waiting before acting would block, since nothing else closes the overlay.
 * Leaving without a choice gives false from confirm and an invalid QVariant from a sheet or
 * drawer.
 */
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "base/errors.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/drawer.h"
#include "ui/drawer_edge_swipe.h"
#include "ui_fixture.h"

namespace ui_testing {
namespace {

using OverlayTest = UiFixture;

// Gives null both when no overlay is open and when the top one is not a dialog.
ui::Dialog* topDialog(ui::Navigator& nav) {
    return qobject_cast<ui::Dialog*>(nav.topOverlay());
}

TEST_F(OverlayTest, ThreeButtonDialogAnswersWithThePressedButton) {
    nav->go(QStringLiteral("/home"));
    // The button values equal their positions, so pressing button 1, "Archive", must answer 1.
    // Each round has to leave no overlay behind, or the next would start over an old dialog.
    for (int pressed = 0; pressed < 3; ++pressed) {
        QCoro::Task<QVariant> answer = ui::Dialog::ask(
            top(), QStringLiteral("Leave group?"), QStringLiteral("You can come back later."),
            {{QStringLiteral("Cancel"), 0},
             {QStringLiteral("Archive"), 1},
             {QStringLiteral("Leave"), 2, ui::DialogButton::Kind::Destructive}});
        ui::Dialog* dialog = topDialog(*nav);
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->buttonCount(), 3);
        EXPECT_TRUE(dialog->button(2)->isDestructive());
        QTest::mouseClick(dialog->button(pressed), Qt::LeftButton);
        EXPECT_EQ(QCoro::waitFor(std::move(answer)).toInt(), pressed);
        EXPECT_EQ(nav->topOverlay(), nullptr);
    }
}

enum class Dismissal { Escape, ScrimPress, Cancel, Pop };

class ConfirmDismissed : public UiFixture, public ::testing::WithParamInterface<Dismissal> {};

TEST_P(ConfirmDismissed, CountsAsNo) {
    nav->go(QStringLiteral("/home"));
    // The buttons are in a fixed order: 0 is Cancel and 1 is the confirming one.
    QCoro::Task<bool> confirmed = ui::Dialog::confirm(
        top(), QStringLiteral("Block this contact?"),
        QStringLiteral("They won't be able to message or call you."), QStringLiteral("Block"));
    ui::Dialog* dialog = topDialog(*nav);
    ASSERT_NE(dialog, nullptr);
    switch (GetParam()) {
        case Dismissal::Escape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case Dismissal::ScrimPress:
            // The dialog widget also covers the area around its panel, so a point close to its top
            // left corner lands on the scrim.
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
            break;
        case Dismissal::Cancel:
            QTest::mouseClick(dialog->button(0), Qt::LeftButton);
            break;
        case Dismissal::Pop:
            // Pops without a value, so confirm has to read an invalid QVariant as no.
            nav->pop();
            break;
    }
    EXPECT_FALSE(QCoro::waitFor(std::move(confirmed)));
}

INSTANTIATE_TEST_SUITE_P(EachWay, ConfirmDismissed,
                         ::testing::Values(Dismissal::Escape, Dismissal::ScrimPress,
                                           Dismissal::Cancel, Dismissal::Pop));

TEST_F(OverlayTest, ConfirmButtonAnswersYes) {
    nav->go(QStringLiteral("/home"));
    QCoro::Task<bool> confirmed = ui::Dialog::confirm(
        top(), QStringLiteral("End meeting for everyone?"), QString(), QStringLiteral("End"));
    QTest::mouseClick(topDialog(*nav)->button(1), Qt::LeftButton);
    EXPECT_TRUE(QCoro::waitFor(std::move(confirmed)));
}

// Enter presses the main choice, except where that choice destroys something: there it
// is "Cancel", so that a stray Enter blocks or deletes nothing.
TEST_F(OverlayTest, EnterPressesCancelInADestructiveDialogAndTheMainChoiceElsewhere) {
    nav->go(QStringLiteral("/home"));
    struct Case {
        const char* confirm;
        ui::DialogButton::Kind kind;
        bool enterConfirms;
    };
    // For "Block", Enter must press button 0 and answer false; for "Save", it must press button 1
    // and answer true. The labels are streamed into the checks to tell which case failed.
    for (const Case& c : {Case{"Block", ui::DialogButton::Kind::Destructive, false},
                          Case{"Delete", ui::DialogButton::Kind::Destructive, false},
                          Case{"Save", ui::DialogButton::Kind::Filled, true}}) {
        QCoro::Task<bool> confirmed = ui::Dialog::confirm(top(), QStringLiteral("Sure?"), QString(),
                                                          QString::fromLatin1(c.confirm), c.kind);
        ui::Dialog* dialog = topDialog(*nav);
        ASSERT_NE(dialog, nullptr);
        // Checks which button is the default before the key is sent, so a wrong default can be
        // told from a key press that goes astray.
        EXPECT_EQ(dialog->defaultButton(), dialog->button(c.enterConfirms ? 1 : 0)) << c.confirm;
        QTest::keyClick(dialog, Qt::Key_Return);
        EXPECT_EQ(QCoro::waitFor(std::move(confirmed)), c.enterConfirms) << c.confirm;
    }
}

TEST_F(OverlayTest, SheetAnswersWithWhatItsContentPopsWith) {
    nav->go(QStringLiteral("/home"));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* entry = new QPushButton(QStringLiteral("Mute notifications"), content);
    layout->addWidget(entry);
    // The navigator is looked up at click time, because the content is not inside one until show()
    // places it. The button is also the context object, so the connection ends with it.
    QObject::connect(entry, &QPushButton::clicked, entry,
                     [entry] { ui::Navigator::of(entry)->pop(QStringLiteral("mute")); });
    QCoro::Task<QVariant> result = ui::BottomSheet::show(top(), content);
    QTest::mouseClick(entry, Qt::LeftButton);
    EXPECT_EQ(QCoro::waitFor(std::move(result)).toString(), QStringLiteral("mute"));
}

TEST_F(OverlayTest, SheetSizedByItsContentStopsAtNineSixteenthsUnlessFullHeight) {
    nav->go(QStringLiteral("/home"));
    for (const bool fullHeight : {false, true}) {
        auto* tall = new QWidget;
        // Much taller than the sheet may grow, so the limit decides the extent and not the
        // content.
        tall->setMinimumHeight(2000);
        ui::SheetOptions options;
        options.fullHeight = fullHeight;
        auto* sheet = new ui::BottomSheet(tall, options);
        sheet->open(*nav);
        // The limit of 9/16 is 0.5625, and the tolerance accepts about 0.5525 to 0.5725.
        EXPECT_NEAR(sheet->extent(), fullHeight ? 1.0 : 9.0 / 16.0, 0.01) << fullHeight;
        sheet->close();
    }
}

// A menu longer than the sheet may grow, at the smallest window the layouts support: its last
// entry is not under the window's edge, and the wheel scrolls down to it.
TEST_F(OverlayTest, ALongSheetScrollsWithTheWheelToItsLastEntry) {
    // At this height the sheet may take 9/16 of 720, which is 405 pixels. Twelve entries of 52
    // need at least 624 even without spacing, so the menu cannot fit.
    nav->resize(1100, 720);
    nav->show();
    nav->go(QStringLiteral("/home"));
    auto* menu = new QWidget;
    auto* column = new QVBoxLayout(menu);
    QPushButton* last = nullptr;
    for (int i = 0; i < 12; ++i) {
        last = new QPushButton(QStringLiteral("Entry %1").arg(i), menu);
        last->setFixedHeight(52);
        column->addWidget(last);
    }
    auto* sheet = new ui::BottomSheet(menu);
    sheet->open(*nav);
    settle();
    EXPECT_LE(sheet->extent(), 9.0 / 16.0 + 0.01);
    auto* scroll = sheet->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Both edges are mapped into the navigator's coordinates so that they can be compared. They
    // are lambdas because scrolling moves the entry and the position must be read anew.
    const auto bottomOfLast = [&] { return last->mapTo(nav.get(), QPoint(0, last->height())).y(); };
    const auto bottomShown = [&] {
        return scroll->viewport()->mapTo(nav.get(), QPoint(0, scroll->viewport()->height())).y();
    };
    // The last entry has to start out of view; otherwise the loop below would not run and the test
    // would say nothing about the wheel.
    EXPECT_GT(bottomOfLast(), bottomShown());
    EXPECT_LE(bottomShown(), nav->height());
    // The bound of 20 turns makes a sheet that does not scroll fail the check below instead of
    // looping forever.
    for (int i = 0; i < 20 && bottomOfLast() > bottomShown(); ++i) {
        // An angle delta of -120 is one notch of an ordinary wheel towards the user. The pixel
        // delta is left empty, as with a plain mouse.
        QWheelEvent wheel(QPointF(20, 20), scroll->viewport()->mapToGlobal(QPointF(20, 20)),
                          QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &wheel);
    }
    EXPECT_LE(bottomOfLast(), bottomShown());
    sheet->close();
}

TEST_F(OverlayTest, DraggableSheetMovesBetweenItsFractionsAndClosesWhenPulledBelow) {
    nav->go(QStringLiteral("/home"));
    ui::SheetOptions options;
    options.draggable = ui::SheetExtent{0.6, 0.4, 0.92};
    auto* sheet = new ui::BottomSheet(new QWidget, options);
    QPointer<ui::BottomSheet> guard = sheet;
    sheet->open(*nav);
    QCoro::Task<QVariant> result = sheet->result();
    // dragBy takes pixels, positive downwards, while the extent is a fraction of this height:
    // dragging by 0.1 * h lowers the extent by 0.1.
    const double h = nav->height();
    EXPECT_DOUBLE_EQ(sheet->extent(), 0.6);

    sheet->dragBy(-h);  // far up: stops at the maximum
    sheet->release();
    EXPECT_DOUBLE_EQ(sheet->extent(), 0.92);

    sheet->setExtent(0.45);
    sheet->dragBy(0.1 * h);  // 0.35, a little below the minimum: springs back
    sheet->release();
    EXPECT_DOUBLE_EQ(sheet->extent(), 0.4);

    sheet->dragBy(0.05 * h);  // 0.35 again, but flung down
    // The argument is the downward speed at release. The same 0.35 that sprang back when let go at
    // rest now closes the sheet.
    sheet->release(2000);
    EXPECT_TRUE(sheet->isClosing());
    EXPECT_FALSE(QCoro::waitFor(std::move(result)).isValid());
}

TEST_F(OverlayTest, SheetPulledDownFarEnoughCloses) {
    nav->go(QStringLiteral("/home"));
    auto* content = new QWidget;
    content->setFixedHeight(200);
    auto* sheet = new ui::BottomSheet(content);
    sheet->open(*nav);
    const double start = sheet->extent();
    // 40 pixels against 200 of content is too little, and the sheet returns to its starting
    // extent. The second drag therefore counts from there, and its 150 pixels are enough to close.
    sheet->dragBy(40);
    sheet->release();
    EXPECT_DOUBLE_EQ(sheet->extent(), start);
    EXPECT_FALSE(sheet->isClosing());
    sheet->dragBy(150);
    sheet->release();
    EXPECT_TRUE(sheet->isClosing());
}

TEST_F(OverlayTest, UndismissibleSheetIgnoresEscapeAndScrim) {
    nav->go(QStringLiteral("/home"));
    ui::SheetOptions options;
    options.dismissible = false;
    auto* sheet = new ui::BottomSheet(new QWidget, options);
    sheet->open(*nav);
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(sheet->isClosing());
    // The option stops the user's Escape and scrim press, not a close asked for by code.
    sheet->close(1);
    EXPECT_TRUE(sheet->isClosing());
}

TEST_F(OverlayTest, DrawerSlidesInFromItsEdgeAndScrimCloses) {
    nav->go(QStringLiteral("/home"));
    auto* drawer = new ui::Drawer(new QWidget);
    drawer->open(*nav);
    QCoro::Task<QVariant> result = drawer->result();
    EXPECT_EQ(drawer->panelWidth(), 320);
    // The panel is 320 wide on the left, so a press 5 pixels from the right edge falls on the
    // scrim.
    QTest::mouseClick(drawer, Qt::LeftButton, {}, QPoint(nav->width() - 5, 300));
    EXPECT_FALSE(QCoro::waitFor(std::move(result)).isValid());
}

TEST_F(OverlayTest, DraggingFromTheLeftEdgeOpensTheDrawer) {
    nav->go(QStringLiteral("/home"));
    int built = 0;
    // The builder makes the drawer's content on demand; the counter shows that several moves in
    // one drag build it once.
    auto* edge = new ui::DrawerEdgeSwipe(top(), [&built] {
        ++built;
        return new QWidget;
    });
    // Qt reports a move with NoButton as its button and the held ones in buttons. On release it is
    // the other way round: the button is named but no longer held.
    auto send = [edge](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, edge->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(edge, &event);
    };
    send(QEvent::MouseButtonPress, {4, 300}, Qt::LeftButton);
    // This is 10 pixels from the press at x = 4, which is too short; the next move makes it 56 and
    // opens the drawer.
    send(QEvent::MouseMove, {14, 300}, Qt::LeftButton);
    EXPECT_EQ(nav->topOverlay(), nullptr);  // not far enough yet
    send(QEvent::MouseMove, {60, 300}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {60, 300}, Qt::NoButton);
    EXPECT_EQ(built, 1);
    EXPECT_NE(qobject_cast<ui::Drawer*>(nav->topOverlay()), nullptr);
}

// QCoro 0.8's waitFor never returns when the task throws: catch inside a coroutine.
QCoro::Task<bool> askFails(QWidget* context) {
    try {
        co_await ui::Dialog::ask(context, QStringLiteral("Hi"), QString(), {});
    } catch (const base::StateError&) {
        // A StateError is the expected outcome and gives true; a dialog that answered normally
        // would give false.
        co_return true;
    }
    co_return false;
}

TEST_F(OverlayTest, OpeningWithoutANavigatorFails) {
    // Has no navigator above it. It outlives the waitFor call, so the pointer held by the
    // coroutine stays valid.
    QWidget orphan;
    EXPECT_TRUE(QCoro::waitFor(askFails(&orphan)));
}

}  // namespace
}  // namespace ui_testing
