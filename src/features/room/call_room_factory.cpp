/*
 * Wraps a maker function that builds the media room for a call: create() runs the maker and gives
 * the new room to the caller, who owns it, and the constructors and withTestMedia() differ only in
 * the maker they store.
 */
#include "features/room/call_room_factory.h"

#include "base/environment.h"
#include "media_room/janus_room.h"

namespace {

std::unique_ptr<media_room::Room> janusRoom(bool testMedia) {
    return std::make_unique<media_room::JanusRoom>(CallRoomFactory::programOptions(testMedia));
}

}  // namespace

media_room::JanusRoom::Options CallRoomFactory::programOptions(bool testMedia) {
    media_room::JanusRoom::Options options;
    options.sources.testMedia = testMedia;
    // A member trying a call sees the other's picture move, as a camera's does.
    options.sources.testPatternSpeed = 2;
    options.playAudio = true;
    return options;
}

CallRoomFactory::CallRoomFactory() : maker_([] { return janusRoom(false); }) {}

CallRoomFactory::CallRoomFactory(Maker maker) : maker_(std::move(maker)) {}

CallRoomFactory& CallRoomFactory::instance() {
    // The factory is looked up in the current environment on each call rather than kept in a
    // static.
    return base::Environment::current().get<CallRoomFactory>();
}

CallRoomFactory CallRoomFactory::withTestMedia() {
    return CallRoomFactory([] { return janusRoom(true); });
}

std::unique_ptr<media_room::Room> CallRoomFactory::create() const {
    return maker_();
}
