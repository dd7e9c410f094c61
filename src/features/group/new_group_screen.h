/*
 * Declares a form page whose fields feed a NewGroupState, with accessors to reach the widgets and
 * the state from outside. next() is public, so the step behind the buttons can also be started
 * directly.
 */
#pragma once

#include <QWidget>

class NewGroupState;
class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

// "/new-group": the group's name, an optional description and three permission switches;
// "Next" leads to the picker of the first members.
class NewGroupScreen final : public QWidget {
    Q_OBJECT
public:
    explicit NewGroupScreen(QWidget* parent = nullptr);

    [[nodiscard]] NewGroupState& state() const { return *state_; }
    [[nodiscard]] QLineEdit* nameField() const { return name_; }
    [[nodiscard]] QPlainTextEdit* descriptionField() const { return description_; }
    [[nodiscard]] QCheckBox* approvalSwitch() const { return approval_; }
    [[nodiscard]] QCheckBox* onlyAdminsAddSwitch() const { return onlyAdminsAdd_; }
    [[nodiscard]] QCheckBox* onlyAdminsMessageSwitch() const { return onlyAdminsMessage_; }
    [[nodiscard]] QAbstractButton* nextButton() const { return next_; }

    void next();

private:
    // These are plain pointers to children in the page's Qt object tree: they are deleted with the
    // page, so what the accessors return must not be used after it.
    NewGroupState* state_;
    QLineEdit* name_;
    QPlainTextEdit* description_;
    QCheckBox* approval_;
    QCheckBox* onlyAdminsAdd_;
    QCheckBox* onlyAdminsMessage_;
    QAbstractButton* next_;
};
