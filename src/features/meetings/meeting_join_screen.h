/*
 * Holds the widgets of one meeting's lobby around a single MeetingJoinState. The meeting view, the
 * error view and the spinner are separate members next to a stacked widget, and two private
 * builders return the first two. The public accessors give outside code direct access to the state
 * and the controls, so a click or a typed passcode can be driven and its result read without
 * searching the widget tree.
 */
#pragma once

#include <QWidget>

// Pointers and references are enough here, so these types are just declared; code that calls
// through an accessor must include the full header itself.
class MeetingJoinState;
class PendingRequestsPanel;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class RequestJoinPanel;
class MeetingSwitchTile;

namespace ui {
class Button;
}

// The lobby of one meeting ("/m/:id"): its details and link, and the way in for whoever
// looks: the host starts it, members join, outsiders type the passcode or ask the host.
class MeetingJoinScreen final : public QWidget {
    Q_OBJECT
public:
    explicit MeetingJoinScreen(const QString& meetingId, QWidget* parent = nullptr);

    // Constness stops at the pointer: a const screen still hands out a state and widgets that can
    // be changed.
    [[nodiscard]] MeetingJoinState& state() const { return *state_; }
    [[nodiscard]] ui::Button* joinButton() const { return join_; }
    [[nodiscard]] QLineEdit* passcodeField() const { return passcode_; }
    [[nodiscard]] ui::Button* passcodeButton() const { return passcodeButton_; }
    [[nodiscard]] RequestJoinPanel* requestPanel() const { return request_; }
    [[nodiscard]] PendingRequestsPanel* pendingPanel() const { return pending_; }
    [[nodiscard]] QWidget* passcodeBox() const { return passcodeBox_; }
    [[nodiscard]] QLabel* passcodeErrorLabel() const { return passcodeError_; }
    [[nodiscard]] QWidget* preJoinPanel() const { return preJoin_; }
    [[nodiscard]] QLabel* viewOnlyNotice() const { return viewOnly_; }
    [[nodiscard]] MeetingSwitchTile* micSwitch() const { return mic_; }
    [[nodiscard]] MeetingSwitchTile* camSwitch() const { return cam_; }
    [[nodiscard]] ui::Button* inviteButton() const { return invite_; }
    [[nodiscard]] QWidget* endedCard() const { return ended_; }
    [[nodiscard]] QLabel* errorLabel() const { return errorText_; }
    [[nodiscard]] QLabel* hostLabel() const { return hostedBy_; }

private:
    void sync();
    [[nodiscard]] QWidget* buildMeetingView();
    [[nodiscard]] QWidget* buildErrorView();

    // None of these pointers has an initialiser, so the constructor must set each one before it is
    // read.
    MeetingJoinState* state_;
    QStackedWidget* body_;
    QWidget* spinner_;
    QWidget* errorView_;
    QLabel* errorText_;
    QWidget* meetingView_;
    QLabel* title_;
    QLabel* hostedBy_;
    QVBoxLayout* details_;
    QLabel* link_;
    QWidget* ended_;
    ui::Button* invite_;
    QWidget* passcodeBox_;
    QLineEdit* passcode_;
    QLabel* passcodeError_;
    ui::Button* passcodeButton_;
    RequestJoinPanel* request_;
    QWidget* preJoin_;
    QLabel* viewOnly_;
    MeetingSwitchTile* mic_;
    MeetingSwitchTile* cam_;
    ui::Button* join_;
    PendingRequestsPanel* pending_;
};
