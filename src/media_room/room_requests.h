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

// A join as the participant the connection's admission names: the gate gives the handle its
// feed id and display, and fills in the server token.
[[nodiscard]] QJsonObject publisherJoinRequest(const QString& room);
// Publishes the offer's streams, each m-line (mid) with its description, and the data channel.
[[nodiscard]] QJsonObject publishRequest(const QList<std::pair<QString, QString>>& midDescriptions);
// The private id ties the subscription to this participant: putting the participant out of
// the room ends it too.
[[nodiscard]] QJsonObject subscriberJoinRequest(const QString& room, const QJsonArray& streams,
                                                const QString& privateId);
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
// The feed id the gate gives a handle of `admission` at its join: the admission's id and a
// part nobody can foresee.
[[nodiscard]] QString assignedFeedId(const QString& admission);
// Whether the participant `id` is one the gate gave a handle of `admission`.
[[nodiscard]] bool belongsToAdmission(const QString& id, const QString& admission);

}  // namespace media_room
