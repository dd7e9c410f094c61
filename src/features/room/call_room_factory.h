#pragma once

#include <functional>
#include <memory>

namespace media_room {
class Room;
}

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

private:
    Maker maker_;
};
