#pragma once

#include <QString>
#include <optional>

namespace media_room {

// What a room access token carries: the server's signed, expiring access token (also the key
// the room admits), the room's name and the participant it makes of its bearer.
struct CallToken final {
    QString serverToken;
    QString room;
    QString identity;
    QString name;

    [[nodiscard]] QString encode() const;
    [[nodiscard]] static std::optional<CallToken> decode(const QString& token);
};

// A server access token signed with the server's per-start secret, valid until `expiresAt`
// (seconds since the epoch) for the video room plugin; `nonce` makes every token distinct.
[[nodiscard]] QString signServerToken(const QByteArray& secret, qint64 expiresAt,
                                      const QString& nonce);

}  // namespace media_room
