#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <optional>

namespace media_room {

// The gate's one reading of what a participant sends: a JSON object of at most
// kMaxGateRequestBytes, nested at most kMaxGateDepth deep, with no NUL character in a name or a
// text. Whatever it cannot read this way is refused, so nothing reaches the server that the gate
// did not judge as the server reads it.
inline constexpr qsizetype kMaxGateRequestBytes = 256 * 1024;
inline constexpr int kMaxGateDepth = 12;

[[nodiscard]] std::optional<QJsonObject> readGateRequest(const QByteArray& text);

}  // namespace media_room
