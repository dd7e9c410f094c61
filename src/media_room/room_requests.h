#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

#include "media_room/media_server.h"

namespace media_room {

// The video room requests, built outside the coroutines (GCC 12 mishandles initializer lists
// there).

// {"request": name}.
[[nodiscard]] QJsonObject pluginRequest(const QString& name);
[[nodiscard]] QJsonObject leaveRequest();

// The participant's own requests.

// What others read of a feed: its owner's passport (passportOfFeed reads it back).
[[nodiscard]] QString passportDisplay(const QString& passport);
[[nodiscard]] QJsonObject publisherJoinRequest(const QString& room, const QString& feedId,
                                               const QString& display, const QString& token);
// Publishes the offer's streams, each m-line (mid) with its description, and the data channel.
[[nodiscard]] QJsonObject publishRequest(const QList<std::pair<QString, QString>>& midDescriptions);
// A new display for the publishing feed (a renewed passport).
[[nodiscard]] QJsonObject displayRequest(const QString& display);
// The private id ties the subscription to this participant: putting the participant out of
// the room ends it too.
[[nodiscard]] QJsonObject subscriberJoinRequest(const QString& room, const QJsonArray& streams,
                                                const QString& token, const QString& privateId);
// One stream of a feed, as a subscription names it.
[[nodiscard]] QJsonObject streamRef(const QString& feed, const QString& mid);
// Adds streams to a subscription.
[[nodiscard]] QJsonObject subscribeRequest(const QJsonArray& streams);
// The subscription's m-line `subMid` carries the feed's stream `mid` from now on.
[[nodiscard]] QJsonObject switchRequest(const QString& feed, const QString& mid,
                                        const QString& subMid);
// The server sends the m-line's media, or holds it back.
[[nodiscard]] QJsonObject sendRequest(const QString& subMid, bool send);

// The video room requests that the stand-in's side sends by a room's secret.

[[nodiscard]] QJsonObject allowedRequest(const QString& room, const QString& secret,
                                         const QString& action, const QStringList& tokens);
// {"request": name, "room", "secret"}.
[[nodiscard]] QJsonObject secretRequest(const QString& name, const QString& room,
                                        const QString& secret);
// Puts the participant `feedId` out of the room.
[[nodiscard]] QJsonObject kickRequest(const QString& room, const QString& secret,
                                      const QString& feedId);
// Holds the feed's stream `mid` muted on the server, or lets it through again.
[[nodiscard]] QJsonObject moderateRequest(const QString& room, const QString& secret,
                                          const QString& feedId, const QString& mid, bool mute);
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
