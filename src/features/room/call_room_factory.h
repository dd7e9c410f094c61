#pragma once

#include <functional>
#include <memory>

#include "media_room/janus_room.h"

// Makes the media room a call screen joins. The program's default captures the computer's
// devices; tests hand in a fake room, and a test run of the program can ask for test media.
class CallRoomFactory final {
public:
    using Maker = std::function<std::unique_ptr<media_room::Room>()>;

    CallRoomFactory();
    explicit CallRoomFactory(Maker maker);
    [[nodiscard]] static CallRoomFactory& instance();

    // The room publishes a test pattern and a tone instead of camera and microphone.
    [[nodiscard]] static CallRoomFactory withTestMedia();

    [[nodiscard]] std::unique_ptr<media_room::Room> create() const;

    // What the program's rooms are made with (its sound output on); the benchmarks make theirs
    // the same way.
    [[nodiscard]] static media_room::JanusRoom::Options programOptions(bool testMedia);

private:
    Maker maker_;
};
