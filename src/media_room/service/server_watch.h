#pragma once

#include <QString>
#include <QTimer>
#include <memory>

#include "media_room/call_token.h"

namespace backend::local {
class Engine;
class RoomWarden;
}  // namespace backend::local

namespace media_room {

class EmbeddedRooms;
class MediaServer;
class RoomWatch;

// The one watch on the backend's open rooms of the embedded media server (a RoomWatch per
// room), which runs beside the server only: in its gate, started by the server's keeper and
// living as long as the server. Who may publish, who is muted and who is admitted it reads from
// the backend's store (a watch-only RoomWarden); program instances watch nothing themselves.
class ServerWatch final {
public:
    // How often it looks whether the server is up (again) and its rooms can be looked into.
    static constexpr int kFollowMs = 1000;

    ServerWatch(std::shared_ptr<backend::local::Engine> store, std::shared_ptr<MediaServer> server,
                QString serverFolder, RoomIdentitySigner signer);
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    void start();
    void stop();

    // The watch of a room, once it looks in.
    [[nodiscard]] RoomWatch* watchOf(const QString& room) const;

private:
    std::shared_ptr<EmbeddedRooms> rooms_;
    std::shared_ptr<backend::local::RoomWarden> warden_;
    QTimer follow_;
};

}  // namespace media_room
