/*
 * Ties a RoomWarden, which reads the store, to an EmbeddedRooms that holds the watches, and polls
 * with a timer so that a server that comes up later is picked up.
 */
#include "media_room/service/server_watch.h"

#include "backend/local/engine.h"
#include "backend/local/room_warden.h"
#include "media_room/media_server.h"
#include "media_room/service/embedded_rooms.h"

namespace media_room {

ServerWatch::ServerWatch(std::shared_ptr<backend::local::Engine> store,
                         std::shared_ptr<MediaServer> server, QString serverFolder,
                         RoomIdentitySigner signer)
    : rooms_(std::make_shared<EmbeddedRooms>(std::move(server), std::move(serverFolder),
                                             std::move(signer), QString())),
      warden_(std::make_shared<backend::local::RoomWarden>(std::move(store), rooms_, true)) {
    follow_.setInterval(kFollowMs);
    // With rooms_ as context object the connection ends when it is destroyed, so the raw pointer
    // is not used afterwards.
    QObject::connect(&follow_, &QTimer::timeout, rooms_.get(),
                     [rooms = rooms_.get()] { rooms->follow(); });
}

ServerWatch::~ServerWatch() {
    stop();
}

void ServerWatch::start() {
    warden_->start();
    // Looks at once instead of waiting out the first timer interval.
    rooms_->follow();
    follow_.start();
}

void ServerWatch::stop() {
    follow_.stop();
    warden_->stop();
}

RoomWatch* ServerWatch::watchOf(const QString& room) const {
    return rooms_->watchOf(room);
}

}  // namespace media_room
