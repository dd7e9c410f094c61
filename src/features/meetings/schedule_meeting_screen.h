/*
 * Declares the page widget for setting up a meeting: it keeps pointers to the form's controls and
 * to one ScheduleMeetingState, which stores the chosen values and creates the meeting. The
 * accessors hand out those same objects, not copies, so a caller can change the form or the state
 * through them. The choices that take time to come back are tasks that a caller can await.
 */
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class ScheduleMeetingState;
class MeetingSwitchTile;

namespace ui {
class Button;
}

// "/schedule-meeting": an instant meeting entered at once, or one scheduled for later, with
// the type, title, description, start, duration, switches, invitees, a group for the link
// and an optional passcode.
class ScheduleMeetingScreen final : public QWidget {
    Q_OBJECT
public:
    explicit ScheduleMeetingScreen(QWidget* parent = nullptr);

    [[nodiscard]] ScheduleMeetingState& state() const { return *state_; }
    [[nodiscard]] ui::Button* startButton() const { return start_; }
    [[nodiscard]] ui::Button* scheduleButton() const { return schedule_; }
    [[nodiscard]] QLineEdit* titleField() const { return title_; }
    [[nodiscard]] QLineEdit* passcodeField() const { return passcode_; }
    [[nodiscard]] MeetingSwitchTile* passcodeSwitch() const { return passcodeSwitch_; }
    [[nodiscard]] const QList<QPushButton*>& durationChips() const { return durations_; }
    [[nodiscard]] QPushButton* dateTile() const { return date_; }
    [[nodiscard]] QPushButton* timeTile() const { return time_; }
    [[nodiscard]] QPushButton* groupTile() const { return group_; }

    QCoro::Task<> pickDate();
    QCoro::Task<> pickTime();
    QCoro::Task<> pickGroup();
    QCoro::Task<> openInvitePicker();

private:
    void sync();
    void syncChips();
    [[nodiscard]] QWidget* buildForm();

    // None of these pointers has a default value, so the constructor must set each one before an
    // accessor or sync() reads it.
    ScheduleMeetingState* state_;
    ui::Button* start_;
    QPushButton* interactive_;
    QPushButton* webinar_;
    // Unlike the switches, setTitle() in the state stores its text without emitting changed().
    QLineEdit* title_;
    QPlainTextEdit* description_;
    QPushButton* date_;
    QPushButton* time_;
    QList<QPushButton*> durations_;
    MeetingSwitchTile* video_;
    MeetingSwitchTile* waiting_;
    MeetingSwitchTile* record_;
    QWidget* chipsBox_;
    QVBoxLayout* chips_;
    QPushButton* group_;
    QLabel* groupNote_;
    MeetingSwitchTile* passcodeSwitch_;
    QWidget* passcodeRow_;
    // The state can replace this text itself, through togglePasscode() or newPasscode().
    QLineEdit* passcode_;
    ui::Button* schedule_;
};
