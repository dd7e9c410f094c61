/*
 * Drives the contact picker through its widgets, over a seeded backend and phone book, and checks
 * both what the member sees and what the caller is handed. The fixture pushes the screen on a
 * navigator and waits for its model to load; taps, typing and dialogs then arrive as simulated
 * input. A choice leaves the screen through the confirm function of a recorder, which keeps the
 * uids per call and can be told to throw. Colleagues are seeded before a picker exists, and
 * pending events are pumped or waited for after input, since the screen's labels are read straight
 * from the widgets.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include "backend/errors.h"
#include "core/views/contact_picker_screen.h"
#include "core/views/picker_list.h"
#include "core_views/views_fixture.h"
#include "testing/qt_print.h"
#include "testing/wait.h"
#include "ui/app_bar.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/navigator.h"
#include "ui/search_field.h"
#include "ui/snack_bar_host.h"

using testing_support::pump;
using testing_support::waitUntil;

namespace {

// The caller's confirm step, recorded; it fails when told to.
struct Confirmations {
    QList<QStringList> calls;
    std::exception_ptr failure;

    // The returned function holds a pointer to this recorder, so the recorder must stay alive and
    // in place for as long as a picker may confirm.
    ContactPickerModel::ConfirmFn fn() {
        return [this](QList<FsUser> users) { return run(std::move(users)); };
    }
    // The uids are recorded before the failure is thrown, so a refused confirm still counts as a
    // call. As this is a coroutine, the exception is kept in the task and comes out where the task
    // is awaited.
    QCoro::Task<> run(QList<FsUser> users) {
        QStringList uids;
        for (const FsUser& u : users) uids << u.uid;
        calls.append(uids);
        if (failure) std::rethrow_exception(failure);
        co_return;
    }
};

class PickerScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        people = views_testing::seedColleagues(t);
        nav.resize(720, 640);
        nav.show();
    }

    // The transition is finished by hand and the load awaited, so on return the rows can be read
    // and clicked. The load is checked with EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    ContactPickerScreen* open(bool multi, QSet<QString> alreadyIn = {}) {
        screen = new ContactPickerScreen(
            multi ? QStringLiteral("Add members") : QStringLiteral("New chat"),
            multi ? QStringLiteral("Add") : QStringLiteral("Chat"), confirmations.fn(), multi,
            std::move(alreadyIn));
        nav.pushPage(screen);
        nav.finishTransition();
        EXPECT_TRUE(waitUntil([&] { return !screen->model().isLoading(); }));
        pump();
        return screen;
    }
    QStringList titles() const {
        QStringList out;
        // The cast is unchecked: it holds only while the screen's list is given a PickerListModel
        // directly, with no proxy model between.
        auto* rows = static_cast<PickerListModel*>(screen->list()->model());
        for (const PickerRow& r : rows->rows()) out << r.title;
        return out;
    }
    void tapRow(int row) {
        QListView* list = screen->list();
        // visualRect answers in viewport coordinates, so the click goes to the viewport and not to
        // the list. The row has to be in view for its centre to be hit.
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        pump();
    }

    // Declared first, so it is built before the navigator and destroyed after it: the widgets live
    // entirely under the style without transitions.
    views_testing::NoMotion noMotion;
    testing_support::TestEnvironment t;
    views_testing::Colleagues people;
    ui::Navigator nav;
    Confirmations confirmations;
    ContactPickerScreen* screen = nullptr;
};

TEST_F(PickerScreenTest, ListsThePhoneBookAndFiltersAsTheMemberTypes) {
    open(true);
    EXPECT_EQ(screen->appBar()->title(), QStringLiteral("Add members"));
    EXPECT_EQ(screen->searchField()->lineEdit()->placeholderText(),
              QStringLiteral("Search contacts"));
    EXPECT_EQ(screen->addByPhoneButton()->toolTip(), QStringLiteral("Add by phone"));
    EXPECT_EQ(screen->addByUsernameButton()->toolTip(), QStringLiteral("Add by username"));
    // The titles are the phone book's, not the profiles': Meera Iyer appears as "Meera —
    // Radiology". The member's own entry "Me" is in the book too, yet is not listed.
    EXPECT_EQ(titles(), (QStringList{"Dr Asha Rao (Cardiology)", "Meera — Radiology", "Rahul Menon",
                                     "Vikram Singh"}));
    EXPECT_TRUE(screen->list()->isVisible());
    EXPECT_FALSE(screen->confirmButton()->isVisible());

    QTest::keyClicks(screen->searchField()->lineEdit(), QStringLiteral("radio"));
    pump();
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Meera — Radiology")});
    screen->searchField()->setText(QStringLiteral("nobody"));
    pump();
    EXPECT_TRUE(screen->emptyHint()->isVisible());
    EXPECT_EQ(screen->emptyHint()->text(), QStringLiteral("No matches for \"nobody\"."));
}

TEST_F(PickerScreenTest, TapsSelectAndTheFloatingButtonConfirms) {
    // Rows follow the sorted titles, so 0 is Asha, 1 Meera, 2 Rahul and 3 Vikram. Two taps give
    // "Add 2"; the second tap on row 2 takes Rahul out and leaves Asha alone for the confirm.
    open(true, {people.vikram});
    tapRow(3);  // Vikram is already in: nothing happens
    EXPECT_EQ(screen->model().selectedCount(), 0);
    tapRow(0);
    tapRow(2);
    EXPECT_EQ(screen->appBar()->title(), QStringLiteral("2 selected"));
    ASSERT_TRUE(screen->confirmButton()->isVisible());
    EXPECT_EQ(screen->confirmButton()->text(), QStringLiteral("Add 2"));
    tapRow(2);  // deselects
    EXPECT_EQ(screen->confirmButton()->text(), QStringLiteral("Add 1"));

    QTest::mouseClick(screen->confirmButton(), Qt::LeftButton);
    pump();
    ASSERT_EQ(confirmations.calls.size(), 1);
    EXPECT_EQ(confirmations.calls[0], QStringList{people.asha});
    // The picker stays until its caller closes it.
    EXPECT_EQ(nav.topPage(), screen);
    EXPECT_EQ(screen->confirmButton()->text(), QStringLiteral("Add…"));
}

TEST_F(PickerScreenTest, ARefusedConfirmShowsTheAdminTextInASnackBar) {
    // The backend's own wording must not reach the member: the permission-denied error becomes a
    // sentence about group admins. The button returning to "Add 1" shows that the selection
    // outlives the failure.
    confirmations.failure = std::make_exception_ptr(
        backend::BackendError(QStringLiteral("permission-denied"),
                              QStringLiteral("Missing or insufficient permissions.")));
    open(true);
    tapRow(1);
    QTest::mouseClick(screen->confirmButton(), Qt::LeftButton);
    pump();
    EXPECT_EQ(nav.snackBars().currentText(), QStringLiteral("Only group admins can add members."));
    EXPECT_EQ(screen->confirmButton()->text(), QStringLiteral("Add 1"));
}

TEST_F(PickerScreenTest, SingleSelectConfirmsWithATap) {
    open(false);
    tapRow(1);
    ASSERT_EQ(confirmations.calls.size(), 1);
    EXPECT_EQ(confirmations.calls[0], QStringList{people.meera});
    EXPECT_FALSE(screen->confirmButton()->isVisible());
}

TEST_F(PickerScreenTest, AddByPhoneFindsSomeoneOutsideThePhoneBook) {
    open(true);
    QTest::mouseClick(screen->addByPhoneButton(), Qt::LeftButton);
    pump();
    auto* dialog = qobject_cast<ui::Dialog*>(nav.topOverlay());
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("contact_picker_field"));
    ASSERT_NE(field, nullptr);
    // The field starts with "+91 ", so typing "98111 11111" after it makes "+91 98111 11111",
    // which has to match the stored +919811111111. This colleague is in no phone book entry, which
    // is why the row's title is the number.
    EXPECT_EQ(field->text(), QStringLiteral("+91 "));
    EXPECT_EQ(dialog->button(0)->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(dialog->button(1)->text(), QStringLiteral("Find"));
    QTest::keyClicks(field, QStringLiteral("98111 11111"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return screen->model().selectedCount() == 1; }));
    pump();
    EXPECT_TRUE(screen->model().selection().contains(people.noBook));
    EXPECT_TRUE(titles().contains(QStringLiteral("+919811111111")));

    // Cancel looks nothing up; an unknown username says so.
    QTest::mouseClick(screen->addByUsernameButton(), Qt::LeftButton);
    pump();
    auto* second = qobject_cast<ui::Dialog*>(nav.topOverlay());
    ASSERT_NE(second, nullptr);
    QTest::mouseClick(second->button(0), Qt::LeftButton);
    pump();
    EXPECT_FALSE(nav.snackBars().isShowing());
    QTest::mouseClick(screen->addByUsernameButton(), Qt::LeftButton);
    pump();
    auto* third = qobject_cast<ui::Dialog*>(nav.topOverlay());
    ASSERT_NE(third, nullptr);
    auto* nameField = third->findChild<QLineEdit*>(QStringLiteral("contact_picker_field"));
    EXPECT_EQ(nameField->placeholderText(), QStringLiteral("@username"));
    QTest::keyClicks(nameField, QStringLiteral("@ghost"));
    QTest::mouseClick(third->button(1), Qt::LeftButton);
    // The username lookup ends later than the click, so the snack bar is waited for instead of
    // read after one pump.
    ASSERT_TRUE(waitUntil([&] { return nav.snackBars().isShowing(); }));
    EXPECT_EQ(nav.snackBars().currentText(), QStringLiteral("No Zelqo user @ghost"));
}

}  // namespace
