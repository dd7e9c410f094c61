#pragma once

#include "features/room/call_room_view.h"

class StartCallScreenState;

// The values the layout choice reads, from the room screen's state.
[[nodiscard]] room_layout::RoomFacts roomFacts(const StartCallScreenState& state);
// The room screen's whole view model, read from its state at each rebuild.
[[nodiscard]] CallRoomViewModel roomViewModel(const StartCallScreenState& state);
