#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

#include "media_room/feed_registry.h"
#include "media_room/room_answers.h"

namespace media_room {

// The one subscription of a room: which m-line carries which stream of which feed, the layer
// each remote camera gets for the size its view shows it at, and the pauses of those no view
// shows. It decides; the room sends what it decides and reads the server's answers back in.
class SubscriptionPlan final {
public:
    // One m-line of the subscription.
    struct Line {
        QString mid;
        QString kind;
        QString feedId;
        QString feedMid;
        bool started = false;  // media arrived
        bool paused = false;
        qint64 hiddenSinceMs = -1;
    };
    // The size a feed's camera is shown at now (empty: not shown).
    using ViewOf = std::function<QSize(const QString& feedId)>;

    // A remote camera taller than this in its view gets the high layer.
    static constexpr int kHighLayerMinHeight = 200;
    // A stream no view has shown for this long stops arriving.
    static constexpr qint64 kPauseAfterMs = 1000;

    // The feed's stream for a track: the camera in the layer a view of `view` wants.
    [[nodiscard]] static QString wantedMid(const RemoteFeed& feed, const QString& description,
                                           QSize view);

    // What the feeds publish and the subscription lacks, as the streams to subscribe to; the
    // data channels among them count as subscribed from now on (see forgetData).
    [[nodiscard]] QJsonArray additions(const QHash<QString, RemoteFeed>& feeds,
                                       const ViewOf& viewOf, QSet<QString>* addedData);
    // The request that named them failed: their data channels are not subscribed.
    void forgetData(const QSet<QString>& feeds) { dataFeeds_ -= feeds; }
    // The feed's streams went.
    void forgetData(const QString& feedId) { dataFeeds_.remove(feedId); }

    // The server's list of m-lines after a change; answers the mids whose stream went or
    // changed feed.
    QStringList read(const QList<SubscribedStream>& streams);
    // First media of an m-line: the line, when it had none before.
    const Line* mediaStarted(const QString& mid);

    // What a look at the views decides: the requests to send (pauses, resumptions, layer
    // switches) and whether media is due on some m-line (a stall is then trouble).
    struct Step {
        QList<QJsonObject> requests;
        bool mediaDue = false;
    };
    Step step(qint64 nowMs, const QHash<QString, RemoteFeed>& feeds, const ViewOf& viewOf);

    // The m-line that carries the feed's track (a camera in either layer).
    [[nodiscard]] const Line* lineFor(const RemoteFeed& feed, const QString& description) const;
    // The layer the feed's camera arrives in ("camera" or "camera_low"); empty when paused or
    // not subscribed.
    [[nodiscard]] QString layerOf(const RemoteFeed& feed) const;
    [[nodiscard]] int activeVideoStreams() const;
    // The feeds whose camera arrives in its high layer now (sorted): what their publishers
    // are told to keep sending.
    [[nodiscard]] QStringList highLayerFeeds(const QHash<QString, RemoteFeed>& feeds) const;
    [[nodiscard]] const QHash<QString, Line>& lines() const { return lines_; }
    [[nodiscard]] bool isEmpty() const { return lines_.isEmpty(); }
    void clear();

private:
    QHash<QString, Line> lines_;  // by mid
    QSet<QString> dataFeeds_;     // feeds whose data the subscription carries
};

// The track a stream belongs to: a camera's two layers are one track.
[[nodiscard]] QString trackNameOf(const QString& description);

}  // namespace media_room
