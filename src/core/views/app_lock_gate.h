#pragma once

#include <QPointer>
#include <QWidget>

class AppLockState;
class QAbstractButton;
class QLabel;

// The app lock around the window's content: while locked, an opaque cover lies over the
// child and the child takes neither pointer nor keyboard input. The root view puts one gate
// around the navigator, so that it covers every page, dialog and sheet. The child is always
// built; the gate owns it.
class AppLockGate final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLogoSize = 96;

    // `logo` is the app's logo for the cover (the gate takes it); without one the cover
    // draws a plain mark.
    explicit AppLockGate(QWidget* child, QWidget* logo = nullptr, QWidget* parent = nullptr);
    ~AppLockGate() override;

    [[nodiscard]] bool isLocked() const;
    [[nodiscard]] AppLockState& state() const { return *state_; }
    [[nodiscard]] QWidget* child() const { return child_; }
    [[nodiscard]] QWidget* cover() const { return cover_; }
    [[nodiscard]] QAbstractButton* unlockButton() const { return unlock_; }
    // The line under the title: what is asked, that the check runs, or why it cannot.
    [[nodiscard]] QString coverText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onLockedChanged(bool locked);
    void schedulePrompt();
    void prompt();
    void showCoverState();

    AppLockState* state_;
    QPointer<QWidget> child_;
    QWidget* cover_;
    QAbstractButton* unlock_;
    QLabel* line_;
    // Where the member was typing when the cover came up; it gets the focus back.
    QPointer<QWidget> focusBeforeLock_;
};
