#pragma once

#include <QJsonObject>
#include <optional>

namespace media_room {

// What the gate in front of the media server lets participants ask. They may join, publish,
// subscribe and leave; what tells or changes a room for others (who is in it, whether it
// exists, kicks, moderation, recording, the allowed list) is the stand-in's alone, which asks
// the server directly.
//
// The answer the gate gives in place of the server to `request` (a message of the server's
// WebSocket API), or nothing when it goes on to the server.
[[nodiscard]] std::optional<QJsonObject> gateRefusalOf(const QJsonObject& request);

// The plugin's error code in a refusal of the gate.
inline constexpr int kGateRefused = 403;

}  // namespace media_room
