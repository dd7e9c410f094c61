#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <optional>

#include "base/errors.h"
#include "media_room/call_token.h"

namespace media_room {

// What the video room tells of other participants, read once for the client and the watch:
// their ids and displays are the gate's, their stream descriptions their own.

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

// The display the gate gives every handle of an admission at its join: who the backend says
// its holder is.
[[nodiscard]] QString assignedDisplay(const RoomIdentity& who);
// Who a feed is, as the server tells it: the display the gate gave it, under an id of the
// admission that display names. Nothing for any other (the stand-in's own handles, which
// publish nothing). No participant chooses either, so this is no check of a claim.
[[nodiscard]] std::optional<RoomIdentity> identityOfFeed(const QString& feedId,
                                                         const QString& display);

// A feed id as the server writes it (a string, or a number from a server of integer ids).
[[nodiscard]] QString feedIdText(const QJsonValue& id);

// The plugin's part of a message from the server ("plugindata.data"): its answer or event.
[[nodiscard]] QJsonObject pluginDataOf(const QJsonObject& message);

// The video room plugin's error codes (its "error_code"), the ones this program acts on.
namespace plugin_error {
inline constexpr int kNoSuchRoom = 426;
inline constexpr int kRoomExists = 427;
inline constexpr int kNoSuchFeed = 428;
inline constexpr int kUnauthorized = 433;
inline constexpr int kIdExists = 436;
}  // namespace plugin_error

// A plugin's refusal, with the plugin's error code.
class JanusPluginError final : public base::StateError {
public:
    JanusPluginError(QString message, int code)
        : base::StateError(std::move(message)), code_(code) {}
    [[nodiscard]] int code() const { return code_; }

private:
    int code_;
};

// Whether `e` is the plugin's refusal with `code` (one of plugin_error's).
[[nodiscard]] bool isPluginError(const std::exception& e, int code);
// The feed a refusal for a missing feed names (the plugin tells it in its reason only), or
// empty.
[[nodiscard]] QString missingFeedOf(const std::exception& e);
// Whether an event tells this handle that those who run the room put it out.
[[nodiscard]] bool isPutOutNotice(const QJsonObject& data);

}  // namespace media_room
