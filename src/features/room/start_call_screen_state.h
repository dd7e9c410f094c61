#pragma once

#include <QObject>

#include "features/calls/start_call_route_args.h"
#include "features/room/call_extras_state.h"
#include "features/room/call_session_state.h"
#include "features/room/meeting_room_state.h"

// The room screen's state, without widgets, by concern: the room session (join, toggles,
// hang-up, how the room ended), what a meeting adds (its document, my role, join requests,
// recording, slides) and the in-call extras over the room's data messages (chat, reactions,
// the whiteboard). Owned by the StartCallScreen; dispose() (or its end) leaves the room and
// cancels everything, and work still running afterwards touches nothing of it.
class StartCallScreenState final : public QObject {
    Q_OBJECT
public:
    using ViewMode = CallSessionState::ViewMode;
    using HangUpChoice = CallSessionState::HangUpChoice;

    explicit StartCallScreenState(StartCallRouteArgs args, QObject* parent = nullptr);
    ~StartCallScreenState() override;

    void start();
    void dispose();
    [[nodiscard]] bool isDisposed() const { return session_.isDisposed(); }

    [[nodiscard]] CallSessionState& session() { return session_; }
    [[nodiscard]] const CallSessionState& session() const { return session_; }
    [[nodiscard]] MeetingRoomState& meeting() { return meeting_; }
    [[nodiscard]] const MeetingRoomState& meeting() const { return meeting_; }
    [[nodiscard]] CallExtrasState& extras() { return extras_; }
    [[nodiscard]] const CallExtrasState& extras() const { return extras_; }

signals:
    // Anything the room layout shows changed.
    void changed();
    void chatChanged();
    void reactionsChanged();
    void whiteboardChanged();
    // A snack-bar text and how long it stays.
    void notice(const QString& text, base::Millis duration);
    // A waiting-room request arrived: a snack bar with "Admit" that opens the waiting room.
    void joinRequestWaiting(const QString& text);
    // Leave the screen (the documents are not touched): a call goes back to where it was
    // placed or answered, a meeting to the home screen.
    void exitToHome();
    // The hang-up is done: pop the screen, or go home when nothing is below it.
    void hungUp();

private:
    // Declared in this order so that the session, which asks the meeting, is built after it
    // and goes before it.
    MeetingRoomState meeting_;
    CallSessionState session_;
    CallExtrasState extras_;
};
