#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "media_room/media_server.h"

namespace media_room {

// The video room requests that the stand-in's side sends by a room's secret, and the rule of
// feed ids that every side checks a passport against.

[[nodiscard]] QJsonObject allowedRequest(const QString& room, const QString& secret,
                                         const QString& action, const QStringList& tokens);
// {"request": name, "room", "secret"}.
[[nodiscard]] QJsonObject secretRequest(const QString& name, const QString& room,
                                        const QString& secret);
// A join as a participant that publishes nothing, so that nobody is told of it.
[[nodiscard]] QJsonObject lookInRequest(const QString& room, const QString& token);
// A server token of the stand-in's own, valid for `seconds`.
[[nodiscard]] QString standInToken(const MediaServerAccess& access, qint64 seconds);
[[nodiscard]] QString feedIdOf(const QJsonValue& id);
// A passport's feed speaks for itself and for the source feeds published under it.
[[nodiscard]] bool isFeedOf(const QString& id, const QString& passportFeed);

}  // namespace media_room
