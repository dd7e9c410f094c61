#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <optional>

#include "media_room/call_token.h"

namespace media_room {

// What the video room tells of other participants, read once for the client and the watch:
// other participants control all of it (their ids, displays and stream descriptions).

// One stream a publisher announces; `description` is "data" for its data channel.
struct PublishedStream final {
    QString mid;
    QString kind;  // "audio", "video", "data"
    QString description;
    bool moderated = false;  // the server holds it back from everyone (a host's mute)

    bool operator==(const PublishedStream&) const = default;
};

struct Publisher final {
    QString id;
    QString display;
    bool listsStreams = false;  // a display change lists none
    QList<PublishedStream> streams;
};

// The publishers of a "joined" answer or an event: each with an id, its enabled streams of
// a known kind, and a description for each ("microphone", "camera", "camera_low",
// "screen_share" or "data"); a stream described otherwise is left out.
[[nodiscard]] QList<Publisher> readPublishers(const QJsonArray& publishers);

// One m-line of a subscription as the server lists it after a change.
struct SubscribedStream final {
    QString mid;
    QString kind;
    QString feedId;
    QString feedMid;
};

// The m-lines that carry a publisher's active audio or video.
[[nodiscard]] QList<SubscribedStream> readSubscription(const QJsonArray& streams);

// Clocks of one machine agree; a passport this far past its expiry still counts (its holder
// renews well before).
inline constexpr qint64 kPassportGraceSeconds = 30;

// The passport a feed's `display` shows, when the backend (`key`) signed it for `room`, it has
// not run out at `nowSeconds` and `feedId` is exactly one of its admission's feed ids: the one
// check of who speaks for a feed, for the client and the watch alike.
[[nodiscard]] std::optional<RoomIdentity> passportOfFeed(const QByteArray& key, const QString& room,
                                                         const QString& feedId,
                                                         const QString& display, qint64 nowSeconds);

// A feed id as the server writes it (a string, or a number from a server of integer ids).
[[nodiscard]] QString feedIdText(const QJsonValue& id);

}  // namespace media_room
