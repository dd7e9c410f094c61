/*
 * Takes a navigator through go, push, replace, pop and popUntilFirst and checks the stack of
 * pages, the overlays open over them and the values handed back. The tests build a stack on /home
 * with the fixture's nav, then compare patterns(), depth() and topOverlay(). Pages and overlays
 * that should be deleted are watched through a QPointer, which turns null when the object is
 * destroyed, so those checks come after settle() or a wait. The style is shared state: tests that
 * turn animations on set transitionMs back to 0 at their end.
 */
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QTest>

#include "base/log.h"
#include "ui/bottom_sheet.h"
#include "ui/dialog.h"
#include "ui/drawer.h"
#include "ui/first_frame.h"
#include "ui/navigator_key.h"
#include "ui/overlay.h"
#include "ui/style.h"
#include "ui_fixture.h"

namespace ui_testing {
namespace {

using NavigatorTest = UiFixture;

TEST_F(NavigatorTest, GoToPatternOnStackKeepsThatPageWithItsStateAndNewArguments) {
    nav->go(QStringLiteral("/home"));
    QPointer<ProbePage> home = top();
    // A mark that a newly built /home page would not carry, so finding 7 later shows that the page
    // itself was kept.
    home->state = 7;
    nav->push(QStringLiteral("/chat"),
              QVariantMap{{QStringLiteral("chatId"), QStringLiteral("c1")}});
    QPointer<ProbePage> chat = top();

    // The query is not part of the pattern, so this location matches the /home entry already on
    // the stack, and the chat page above it goes.
    nav->go(QStringLiteral("/home?tab=2"));
    settle();

    EXPECT_EQ(patterns(), QStringList{QStringLiteral("/home")});
    ASSERT_EQ(top(), home.data());
    EXPECT_EQ(home->state, 7);
    // One update comes from the second go. Arguments a page is built with do not count, as the 0
    // for the newly built /m/:id page in a later test shows.
    EXPECT_EQ(home->argumentUpdates, 1);
    EXPECT_EQ(home->arguments().queryValue(QStringLiteral("tab")), QStringLiteral("2"));
    EXPECT_TRUE(chat.isNull());
    EXPECT_TRUE(home->isVisible());
}

TEST_F(NavigatorTest, GoClosesWhatWasOpenEvenOverTheKeptPage) {
    nav->go(QStringLiteral("/home"));
    auto* sheet = new ui::BottomSheet(new QWidget);
    sheet->open(*nav);
    // The task is taken while the sheet is open, so nothing has to touch the raw sheet pointer
    // once go has closed it.
    QCoro::Task<QVariant> result = sheet->result();
    nav->go(QStringLiteral("/home"));
    EXPECT_EQ(nav->topOverlay(), nullptr);
    // Nobody chose a value, so the sheet ends with an invalid QVariant.
    EXPECT_FALSE(QCoro::waitFor(std::move(result)).isValid());
}

TEST_F(NavigatorTest, GoToAnotherPatternReplacesTheWholeStack) {
    nav->go(QStringLiteral("/home"));
    QPointer<ProbePage> home = top();
    nav->push(QStringLiteral("/chat"));

    // The parameter arrives percent-decoded: abc%20d in the path becomes "abc d" under the pattern
    // /m/:id.
    nav->go(QStringLiteral("/m/abc%20d"));
    settle();

    EXPECT_EQ(patterns(), QStringList{QStringLiteral("/m/:id")});
    EXPECT_TRUE(home.isNull());
    EXPECT_EQ(top()->arguments().param(QStringLiteral("id")), QStringLiteral("abc d"));
    EXPECT_EQ(top()->argumentUpdates, 0);
}

TEST_F(NavigatorTest, PushAlwaysBuildsANewPageAndReplaceSwapsTheTop) {
    nav->go(QStringLiteral("/home"));
    nav->push(QStringLiteral("/chat"));
    QPointer<ProbePage> first = top();
    nav->push(QStringLiteral("/chat"));
    EXPECT_NE(top(), first.data());
    // Pushing the same path twice stacks two pages: /home, /chat, /chat. Unlike go, push does not
    // look for a page to reuse.
    EXPECT_EQ(nav->depth(), 3);

    QPointer<ProbePage> second = top();
    // The depth stays 3: /m/7 takes the place of the second chat page, and the first one stays
    // alive but hidden beneath it.
    nav->replace(QStringLiteral("/m/7"));
    settle();
    EXPECT_EQ(patterns(), (QStringList{QStringLiteral("/home"), QStringLiteral("/chat"),
                                       QStringLiteral("/m/:id")}));
    EXPECT_TRUE(second.isNull());
    EXPECT_FALSE(first->isVisible());

    // Going back from the replacing page skips the replaced one.
    EXPECT_TRUE(nav->pop());
    EXPECT_EQ(top(), first.data());
    EXPECT_TRUE(first->isVisible());
}

TEST_F(NavigatorTest, PopNeverRemovesTheLastPage) {
    nav->go(QStringLiteral("/home"));
    EXPECT_FALSE(nav->canPop());
    EXPECT_FALSE(nav->pop());
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(NavigatorTest, PopHandsItsValueToWhoeverPushed) {
    nav->go(QStringLiteral("/home"));
    // The promise belongs to this one push and is fulfilled when the page is popped. Index 1 below
    // is the page just above /home, which has index 0.
    base::Promise<QVariant> popped = nav->pushPage(new QWidget);
    EXPECT_EQ(nav->patternAt(1), QString());  // a page without a path
    nav->pop(QStringLiteral("done"));
    EXPECT_EQ(QCoro::waitFor(awaitPromise(popped)).toString(), QStringLiteral("done"));
}

TEST_F(NavigatorTest, PagesWithoutAPathAreNeverKeptByGo) {
    nav->go(QStringLiteral("/home"));
    QPointer<QWidget> plain = new QWidget;
    nav->pushPage(plain);
    // The target is the page already at the bottom, so /home stays, while the plain page has an
    // empty pattern that no location can match.
    nav->go(QStringLiteral("/home"));
    settle();
    EXPECT_TRUE(plain.isNull());
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(NavigatorTest, PopUntilFirstClosesOverlaysAndLeavesTheFirstPage) {
    nav->go(QStringLiteral("/home"));
    QPointer<ProbePage> home = top();
    nav->push(QStringLiteral("/chat"));
    nav->push(QStringLiteral("/m/1"));
    (new ui::Dialog(QStringLiteral("Title"), QStringLiteral("Text"), {}))->open(*nav);

    // Three pages and a dialog are open here, and one call has to take the dialog and two pages
    // while leaving the original /home object in place.
    nav->popUntilFirst();
    settle();

    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(top(), home.data());
    EXPECT_EQ(nav->topOverlay(), nullptr);
    EXPECT_TRUE(home->isVisible());
}

TEST_F(NavigatorTest, UnknownLocationChangesNothingAndIsLogged) {
    // Created before the calls below, so that it is there to record what they log.
    base::LogCapture log;
    nav->go(QStringLiteral("/home"));
    nav->push(QStringLiteral("/nowhere"));
    // The route has to be looked up before the stack is touched: a go that cleared first would
    // leave no /home here.
    nav->go(QStringLiteral("/nowhere"));
    EXPECT_EQ(patterns(), QStringList{QStringLiteral("/home")});
    EXPECT_TRUE(log.contains(QStringLiteral("[ui] no route for /nowhere")));
}

enum class OverlayKind { Dialog, Sheet, DraggableSheet, Drawer };

// WithParamInterface adds GetParam() to a fixture that already is a gtest fixture; TestWithParam
// would bring in a second testing::Test base.
class PopClosesOverlayFirst : public UiFixture,
                              public ::testing::WithParamInterface<OverlayKind> {};

// Builds the overlay without opening it; the caller does that. The switch covers the whole enum,
// so the nullptr at the end is reached only by a value outside it.
ui::Overlay* makeOverlay(OverlayKind kind) {
    switch (kind) {
        case OverlayKind::Dialog:
            return new ui::Dialog(
                QStringLiteral("Delete?"), QStringLiteral("Sure?"),
                {{QStringLiteral("Cancel"), false}, {QStringLiteral("Delete"), true}});
        case OverlayKind::Sheet:
            return new ui::BottomSheet(new QWidget);
        case OverlayKind::DraggableSheet: {
            ui::SheetOptions options;
            // The fractions are the starting, smallest and largest extent, in that order.
            options.draggable = ui::SheetExtent{0.6, 0.4, 0.92};
            return new ui::BottomSheet(new QWidget, options);
        }
        case OverlayKind::Drawer:
            return new ui::Drawer(new QWidget);
    }
    return nullptr;
}

TEST_P(PopClosesOverlayFirst, ThenThePage) {
    nav->go(QStringLiteral("/home"));
    nav->push(QStringLiteral("/chat"));
    ui::Overlay* overlay = makeOverlay(GetParam());
    overlay->open(*nav);
    QCoro::Task<QVariant> result = overlay->result();
    ASSERT_EQ(nav->topOverlay(), overlay);

    // With an overlay open, pop gives its value to the overlay's result and leaves both pages, so
    // the depth is still 2. The next pop finds no overlay and removes the chat page.
    EXPECT_TRUE(nav->pop(QStringLiteral("ignored by nobody")));
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(nav->topOverlay(), nullptr);
    EXPECT_EQ(QCoro::waitFor(std::move(result)).toString(), QStringLiteral("ignored by nobody"));

    EXPECT_TRUE(nav->pop());
    EXPECT_EQ(nav->depth(), 1);
}

INSTANTIATE_TEST_SUITE_P(EachOverlay, PopClosesOverlayFirst,
                         ::testing::Values(OverlayKind::Dialog, OverlayKind::Sheet,
                                           OverlayKind::DraggableSheet, OverlayKind::Drawer));

TEST_F(NavigatorTest, OverlaysBelongToThePageTheyWereOpenedOver) {
    nav->go(QStringLiteral("/home"));
    nav->push(QStringLiteral("/chat"));
    QPointer<ui::Overlay> sheet = new ui::BottomSheet(new QWidget);
    sheet->open(*nav);

    // A page pushed from inside the sheet covers it; going back shows it again.
    nav->push(QStringLiteral("/m/1"));
    // topOverlay() looks at the top page alone: the sheet still exists, but it belongs to /chat,
    // which is now covered.
    EXPECT_EQ(nav->topOverlay(), nullptr);
    EXPECT_FALSE(sheet->isVisible());
    nav->pop();
    EXPECT_EQ(nav->topOverlay(), sheet.data());
    EXPECT_TRUE(sheet->isVisible());

    // Removing the page closes what it had open.
    nav->pop();
    EXPECT_EQ(nav->depth(), 2);
    nav->pop();
    settle();
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_TRUE(sheet.isNull());
}

TEST_F(NavigatorTest, PopClosesOverlaysEvenWhileTheyAnimate) {
    ui::Style style = ui::Style::current();
    // Ten seconds is far longer than the test needs, so the pops below arrive while the opening
    // animations are still running.
    style.transitionMs = 10'000;
    ui::Style::setCurrent(style);
    nav->go(QStringLiteral("/home"));
    nav->push(QStringLiteral("/chat"));
    (new ui::Dialog(QStringLiteral("A"), QString(), {}))->open(*nav);
    (new ui::BottomSheet(new QWidget))->open(*nav);
    EXPECT_EQ(nav->overlays().size(), 2);

    // Two pops must take two overlays at once, without waiting for an animation. If a closing
    // overlay still counted, the third pop would not reach the chat page.
    nav->pop();
    nav->pop();
    EXPECT_EQ(nav->overlays().size(), 0);
    nav->pop();
    EXPECT_EQ(nav->depth(), 1);
    // Ends the long page transition now rather than leaving it running after the test.
    nav->finishTransition();
    style.transitionMs = 0;
    ui::Style::setCurrent(style);
}

TEST_F(NavigatorTest, AnimatedTransitionsEndWithTheSameStackAndDeleteWhatLeft) {
    ui::Style style = ui::Style::current();
    style.transitionMs = 40;
    ui::Style::setCurrent(style);
    nav->go(QStringLiteral("/home"));
    nav->push(QStringLiteral("/chat"));
    QPointer<ProbePage> chat = top();
    nav->pushPage(new QWidget, ui::PageOptions{ui::PageTransition::FullscreenDialog});
    QPointer<ui::Overlay> sheet = new ui::BottomSheet(new QWidget);
    sheet->open(*nav);
    nav->pop();  // the sheet
    nav->pop();  // the full-screen dialog page
    // Follows the two pops without a pause, so the stack has to be right at once although the
    // animations have yet to end.
    nav->replace(QStringLiteral("/m/9"));
    EXPECT_EQ(patterns(), (QStringList{QStringLiteral("/home"), QStringLiteral("/m/:id")}));
    // Runs the event loop until the sheet and the chat page are both deleted, or gives up after
    // five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull() && chat.isNull(); }, 5000));
    EXPECT_TRUE(top()->isVisible());
    // No offset from the transition may remain on the page that stays.
    EXPECT_EQ(top()->pos(), QPoint(0, 0));
    style.transitionMs = 0;
    ui::Style::setCurrent(style);
}

TEST_F(NavigatorTest, RootKeyReachesTheNavigatorWhileItLives) {
    ui::NavigatorKey& key = ui::NavigatorKey::root();
    // The root key is one shared object, so this also notices a navigator left attached by an
    // earlier test.
    EXPECT_FALSE(key.hasContext());
    nav->attachKey(key);
    ASSERT_EQ(key.navigator(), nav.get());

    // A service without a view pushes through the key.
    nav->go(QStringLiteral("/home"));
    key.navigator()->push(QStringLiteral("/m/42"));
    EXPECT_EQ(top()->arguments().param(QStringLiteral("id")), QStringLiteral("42"));

    // Destroys the navigator without detaching it first; the key has to notice by itself.
    nav.reset();
    EXPECT_FALSE(key.hasContext());
}

TEST_F(NavigatorTest, FirstFrameCallbackRunsOnceAfterThePageIsPainted) {
    nav->go(QStringLiteral("/home"));
    int calls = 0;
    ui::FirstFrame::after(top(), [&calls] { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(QTest::qWaitFor([&calls] { return calls == 1; }, 5000));
    // Forces another paint, which must not run the callback again.
    top()->repaint();
    settle();
    EXPECT_EQ(calls, 1);
}

TEST_F(NavigatorTest, FirstFrameCallbackDoesNotRunForAPageThatWentFirst) {
    nav->go(QStringLiteral("/home"));
    int calls = 0;
    auto* page = new QWidget;
    nav->pushPage(page);
    ui::FirstFrame::after(page, [&calls] { ++calls; });
    // The page is popped right after the callback is registered, and settle() then gives a late
    // call the chance to show up.
    nav->pop();
    settle();
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace ui_testing
