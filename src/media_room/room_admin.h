#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include "media_room/media_server.h"

namespace media_room {

// The stand-in's side of the media server: creates a room on first use with its per-room
// secret and admits one participant with a fresh expiring token. Each call opens its own
// short session.
class RoomAdmin final {
public:
    explicit RoomAdmin(MediaServerAccess access) : access_(std::move(access)) {}

    [[nodiscard]] const QString& url() const { return access_.url; }

    // The room access token (call_token.h) for `identity`, valid until `expiresAt` (seconds
    // since the epoch).
    QCoro::Task<QString> admit(QString room, QString roomSecret, QString identity, QString name,
                               qint64 expiresAt);

private:
    const MediaServerAccess access_;
};

}  // namespace media_room
