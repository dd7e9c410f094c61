#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QWidget>

#include "features/calls/start_call_route_args.h"

class CallChatSheet;
class CallRoomView;
class ReactionsOverlay;
class StartCallScreenState;
class WhiteboardView;
struct FsUser;

// The room screen of one-to-one calls, group calls and meetings. The session lives in its
// StartCallScreenState; this page feeds a CallRoomView from it, opens the chat, reaction,
// More, host-control, participants and waiting-room sheets and the colleague picker, and
// carries out the state's ways out.
class StartCallScreen final : public QWidget {
    Q_OBJECT
public:
    explicit StartCallScreen(StartCallRouteArgs args, QWidget* parent = nullptr);
    ~StartCallScreen() override;

    [[nodiscard]] StartCallScreenState& state() const { return *state_; }
    [[nodiscard]] CallRoomView* view() const { return view_; }
    [[nodiscard]] WhiteboardView* whiteboard() const { return board_; }
    [[nodiscard]] ReactionsOverlay* reactionsOverlay() const { return reactions_; }
    // The open chat sheet, if any.
    [[nodiscard]] CallChatSheet* chatSheet() const;

    QCoro::Task<> openChat();
    QCoro::Task<> openReactions();
    QCoro::Task<> addParticipantsPrompt();
    QCoro::Task<> openMore();
    // The sheets open only once the media room exists.
    QCoro::Task<> openHostControls();
    QCoro::Task<> openParticipants();
    QCoro::Task<> openWaitingRoom();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void syncBoard();
    void onControl(int control);
    void runMoreItem(int item);
    void collapse();
    void leaveBack();
    void leaveToHome();
    void afterHangUp();
    static QCoro::Task<> ringChosen(QPointer<StartCallScreen> screen, QList<FsUser> users);

    StartCallScreenState* state_;
    CallRoomView* view_;
    WhiteboardView* board_;
    ReactionsOverlay* reactions_;
    QPointer<CallChatSheet> chat_;
};
