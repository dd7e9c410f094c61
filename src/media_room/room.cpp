/*
 * Holds the room's destructor and a speakerphone default that completes without effect.
 */
#include "media_room/room.h"

namespace media_room {

Room::~Room() = default;

QCoro::Task<> Room::setSpeakerphoneOn(bool) {
    co_return;
}

}  // namespace media_room
