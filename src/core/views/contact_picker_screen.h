#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>

#include "core/picker/contact_picker_model.h"

class QAbstractButton;
class QLabel;
class QListView;
class QStackedLayout;
class PickerListModel;

namespace ui {
class AppBar;
class SearchField;
}  // namespace ui

// The page on which a member chooses colleagues: for a chat or a call (one person, confirmed
// by a tap), or for a group, a call or a meeting (several, confirmed with the floating
// button). It lists the phone book's colleagues with a search field, and finds anyone else by
// phone number or username. The caller's confirm step does the work and closes the page; the
// page never closes itself. Its logic is ContactPickerModel's.
class ContactPickerScreen final : public QWidget {
    Q_OBJECT
public:
    ContactPickerScreen(QString title, QString actionLabel, ContactPickerModel::ConfirmFn confirm,
                        bool multiSelect, QSet<QString> alreadyIn = {}, QWidget* parent = nullptr);
    ~ContactPickerScreen() override;

    [[nodiscard]] ContactPickerModel& model() const { return *model_; }
    [[nodiscard]] ui::AppBar* appBar() const { return appBar_; }
    [[nodiscard]] ui::SearchField* searchField() const { return search_; }
    [[nodiscard]] QListView* list() const { return list_; }
    [[nodiscard]] QLabel* emptyHint() const { return empty_; }
    [[nodiscard]] QAbstractButton* confirmButton() const { return confirm_; }
    [[nodiscard]] QAbstractButton* addByPhoneButton() const { return byPhone_; }
    [[nodiscard]] QAbstractButton* addByUsernameButton() const { return byUsername_; }

    // Opens "Add by phone" / "Add by username" and looks up what was typed.
    [[nodiscard]] QCoro::Task<> addByPhone();
    [[nodiscard]] QCoro::Task<> addByUsername();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void placeConfirmButton();
    void onActivated(const QModelIndex& index);
    [[nodiscard]] QCoro::Task<std::optional<QString>> askText(QString title, QString prefill,
                                                              QString hint, bool phoneKeys);

    ContactPickerModel* model_;
    ui::AppBar* appBar_;
    QAbstractButton* byPhone_;
    QAbstractButton* byUsername_;
    ui::SearchField* search_;
    QStackedLayout* body_;
    QWidget* spinner_;
    QListView* list_;
    PickerListModel* rows_;
    QLabel* empty_;
    QAbstractButton* confirm_;
};
