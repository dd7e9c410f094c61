/*
 * Builds the room state from three parts and passes their signals on as its own, so that the
 * screen connects to one object. Data messages take a path inside it: what the session receives
 * goes straight to the extras, whose own signals then report the result.
 */
#include "features/room/start_call_screen_state.h"

// Members are built in declaration order, meeting_ first, so args.callId is read before args is
// moved into session_. The session_ reference that meeting_ gets names an object not yet
// constructed: its constructor may keep it but must not use it.
StartCallScreenState::StartCallScreenState(StartCallRouteArgs args, QObject* parent)
    : QObject(parent),
      meeting_(args.callId, session_),
      session_(std::move(args), meeting_),
      extras_(session_, meeting_) {
    connect(&session_, &CallSessionState::dataReceived, &extras_, &CallExtrasState::onData);
    connect(&session_, &CallSessionState::changed, this, &StartCallScreenState::changed);
    connect(&meeting_, &MeetingRoomState::changed, this, &StartCallScreenState::changed);
    connect(&extras_, &CallExtrasState::changed, this, &StartCallScreenState::changed);
    connect(&extras_, &CallExtrasState::chatChanged, this, &StartCallScreenState::chatChanged);
    connect(&extras_, &CallExtrasState::reactionsChanged, this,
            &StartCallScreenState::reactionsChanged);
    connect(&extras_, &CallExtrasState::whiteboardChanged, this,
            &StartCallScreenState::whiteboardChanged);
    connect(&session_, &CallSessionState::notice, this, &StartCallScreenState::notice);
    connect(&meeting_, &MeetingRoomState::notice, this, &StartCallScreenState::notice);
    connect(&meeting_, &MeetingRoomState::joinRequestWaiting, this,
            &StartCallScreenState::joinRequestWaiting);
    connect(&session_, &CallSessionState::exitToHome, this, &StartCallScreenState::exitToHome);
    connect(&session_, &CallSessionState::hungUp, this, &StartCallScreenState::hungUp);
}

StartCallScreenState::~StartCallScreenState() {
    dispose();
}

void StartCallScreenState::start() {
    session_.start();
}

// The extras go first because they refer to the other two, and the session last. The destructor
// calls this too, so after an explicit dispose() the three calls run a second time.
void StartCallScreenState::dispose() {
    extras_.dispose();
    meeting_.dispose();
    session_.dispose();
}
