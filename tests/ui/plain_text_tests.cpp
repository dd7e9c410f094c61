// Text that others chose, as the toolkit shows it: never markup, never reordered by bidi
// controls, "&" as written; and the popup menu that outlives the widget it opened from.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/plain_text.h"
#include "ui/popup_menu.h"
#include "ui/snack_bar.h"
#include "ui_fixture.h"

namespace ui_testing {
namespace {

const QString kMarkup = QStringLiteral("<b><font color=red size=7>HOST APPROVED</font></b>");

// Whether a label draws its text as markup.
bool drawsMarkup(const QLabel* label) {
    return label->textFormat() == Qt::RichText ||
           (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

TEST(PlainText, BidiControlsThatReorderAreTakenOutAndNothingElse) {
    struct Case {
        const char16_t* given;
        const char16_t* shown;
    };
    const Case cases[] = {
        {u"photo\u202Egnp.exe", u"photognp.exe"},                // right-to-left override
        {u"\u202Dtxt.exe\u202C", u"txt.exe"},                    // left-to-right override, pop
        {u"a\u202Ab\u202Bc\u202C", u"abc"},                      // embeddings
        {u"\u2066x\u2067y\u2068z\u2069", u"xyz"},                // isolates
        {u"\u0634\u0627\u0646 Rao", u"\u0634\u0627\u0646 Rao"},  // plain Arabic stays
        {u"Dr\u200F Rao", u"Dr\u200F Rao"},                      // a mark weighs nothing: kept
        {u"Tom & Jerry <3", u"Tom & Jerry <3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::shownText(QString::fromUtf16(c.given)), QString::fromUtf16(c.shown))
            << QString::fromUtf16(c.given).toStdString();
    }
}

TEST(PlainText, LabelsTooltipsAndMenuTextsShowOutsideTextAsItStands) {
    ui::PlainLabel label(kMarkup);
    EXPECT_FALSE(drawsMarkup(&label));
    EXPECT_EQ(label.text(), kMarkup);
    label.setText(QStringLiteral("report\u202Efdp.exe"));
    EXPECT_EQ(label.text(), QStringLiteral("reportfdp.exe"));

    QLabel any;
    ui::setPlainText(&any, kMarkup);
    EXPECT_FALSE(drawsMarkup(&any));

    // A tooltip reads what looks like markup as markup: it gets the text escaped.
    const QString tip = ui::plainToolTip(kMarkup);
    EXPECT_TRUE(tip.contains(kMarkup.toHtmlEscaped()));
    EXPECT_EQ(ui::plainToolTip(QStringLiteral("Dr Rao")), QStringLiteral("Dr Rao"));
    EXPECT_EQ(ui::plainMenuText(QStringLiteral("Remove & block")),
              QStringLiteral("Remove && block"));
}

using PlainTextScreens = UiFixture;

TEST_F(PlainTextScreens, DialogsAndSnackBarsNeverReadTheirTextsAsMarkup) {
    nav->go(QStringLiteral("/home"));
    QCoro::Task<bool> answer = ui::Dialog::confirm(
        top(), QStringLiteral("Remove ") + kMarkup + u'?', kMarkup, QStringLiteral("Remove"));
    ui::Overlay* dialog = nav->topOverlay();
    ASSERT_NE(dialog, nullptr);
    int shown = 0;
    for (QLabel* l : dialog->findChildren<QLabel*>()) {
        if (!l->text().contains(QStringLiteral("HOST APPROVED"))) continue;
        ++shown;
        EXPECT_FALSE(drawsMarkup(l)) << l->objectName().toStdString();
    }
    EXPECT_EQ(shown, 2);
    dialog->close();
    EXPECT_FALSE(QCoro::waitFor(std::move(answer)));

    ui::SnackBar bar(ui::SnackBarSpec{kMarkup + QStringLiteral(" joined")});
    const QList<QLabel*> labels = bar.findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    for (QLabel* l : labels) EXPECT_FALSE(drawsMarkup(l));
}

// The menu belongs to the window: deleting the button it opened from leaves it open, and its
// item runs once the menu has closed, only while its context lives.
TEST_F(PlainTextScreens, APopupMenuOutlivesItsAnchorAndRunsItsItemAfterClosing) {
    nav->go(QStringLiteral("/home"));
    auto* anchor = new ui::Button(QStringLiteral("Admit ▾"), ui::Button::Kind::Filled, top());
    anchor->show();
    QObject context;
    int ran = 0;
    bool menuGoneWhenRun = false;
    QPointer<QMenu> menu;
    menu = ui::popupMenu(anchor,
                         {{QStringLiteral("Tom & Jerry"),
                           [&] {
                               ++ran;
                               menuGoneWhenRun = !menu || !menu->isVisible();
                           }}},
                         &context);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Tom && Jerry"));
    delete anchor;
    settle();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    QAction* item = menu->actions().first();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    EXPECT_EQ(ran, 0);  // not inside the menu's own click
    settle();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(menuGoneWhenRun);
    EXPECT_TRUE(menu.isNull());

    // A context that ends closes its menu; nothing runs.
    {
        QObject shortLived;
        menu = ui::popupMenu(top(), {{QStringLiteral("Remove"), [&] { ++ran; }}}, &shortLived);
        ASSERT_TRUE(menu && menu->isVisible());
    }
    settle();
    EXPECT_TRUE(menu.isNull());
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace ui_testing
