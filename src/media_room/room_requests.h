#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "media_room/media_server.h"

namespace media_room {

// The video room requests that the stand-in's side sends by a room's secret.

[[nodiscard]] QJsonObject allowedRequest(const QString& room, const QString& secret,
                                         const QString& action, const QStringList& tokens);
// {"request": name, "room", "secret"}.
[[nodiscard]] QJsonObject secretRequest(const QString& name, const QString& room,
                                        const QString& secret);
// A join as a participant that publishes nothing, so that nobody is told of it.
[[nodiscard]] QJsonObject lookInRequest(const QString& room, const QString& token);
// Where the stand-in speaks to the server: past the gate.
[[nodiscard]] QString directUrlOf(const MediaServerAccess& access);
// A server token of the stand-in's own, valid for `seconds`.
[[nodiscard]] QString standInToken(const MediaServerAccess& access, qint64 seconds);
// Whether `token` is one of the stand-in's own (signed with the server's secret as such).
[[nodiscard]] bool isStandInToken(const MediaServerAccess& access, const QString& token);
[[nodiscard]] QString feedIdOf(const QJsonValue& id);
// Whether the participant `id` is the admission's presence or one of its feeds.
[[nodiscard]] bool belongsToAdmission(const QString& id, const QString& roomSecret,
                                      const QString& admission);

}  // namespace media_room
