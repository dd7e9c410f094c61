#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

#include "base/promise.h"
#include "media_room/gst_setup.h"
#include "media_room/room_types.h"

typedef struct _GObject GObject;
typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstWebRTCDataChannel GstWebRTCDataChannel;

namespace media_room {

class AudioOut;
class VideoTrack;
struct PeerRelay;

// One WebRTC peer connection to the media server over GStreamer's webrtcbin: the publisher
// (microphone, camera in two layers, screen and the data channel, offering) or the subscriber
// (answering the server's offers, again at every change, and decoding each received stream
// by its mid). GStreamer's threads reach this object only through its relay, which queues
// their work onto the UI thread and is cut when the connection goes away.
class PeerConnection final : public QObject {
    Q_OBJECT

public:
    struct Options {
        // The capture branches, as GStreamer launch descriptions ending in raw audio or video;
        // empty for none.
        QString audioSource;
        AudioCaptureOptions audio;
        // The echo probe of the room's playback; echo cancellation needs it.
        QString echoProbe;
        QString videoSource;
        int width = 640;
        int height = 360;
        int frameRate = 30;
        int videoBitrate = 1'200'000;
        // A second, small stream of the camera for thumbnails.
        bool lowLayer = false;
        QString screenSource;
        int screenFrameRate = 15;
        int screenBitrate = 2'500'000;
        bool dataChannel = false;
        // Subscriber: where received audio goes.
        std::shared_ptr<AudioOut> audioOut;
        // The server is on this machine: gather only the loopback address.
        bool loopbackOnly = false;
    };

    // What the publisher's offer carries, in m-line order.
    struct Stream final {
        QString mid;
        QString kind;         // "audio", "video", "data"
        QString description;  // "microphone", "camera", "camera_low", "screen_share", "data"
    };

    static constexpr int kLowWidth = 320;
    static constexpr int kLowFrameRate = 15;
    static constexpr int kLowBitrate = 200'000;

    explicit PeerConnection(Options options, QObject* parent = nullptr);
    ~PeerConnection() override;

    // Publisher: starts the capture, waits for its first caps and makes the offer.
    QCoro::Task<QJsonObject> createOffer();
    QCoro::Task<> applyAnswer(QJsonObject jsep);
    // Subscriber: answers the server's offer, the first and every later one.
    QCoro::Task<QJsonObject> answer(QJsonObject offer);
    // A candidate the server trickled ({"candidate", "sdpMLineIndex"}) or {"completed": true}.
    void addRemoteCandidate(const QJsonObject& candidate);
    // Queued until the channel is open.
    void sendData(const QByteArray& bytes);

    // Publisher, after createOffer: the streams of the offer.
    [[nodiscard]] const QList<Stream>& streams() const { return streams_; }
    // Subscriber: where the video of a mid goes (null: dropped); its audio goes to the
    // room's playback under `stream`, as the sound of the participant `from`.
    void routeVideo(const QString& mid, std::shared_ptr<VideoTrack> track);
    void routeAudio(const QString& mid, const QString& stream, const QString& from);
    void unroute(const QString& mid);

    // The capture's preview (publisher): the camera's and the screen's.
    [[nodiscard]] std::shared_ptr<VideoTrack> video() const { return video_; }
    [[nodiscard]] std::shared_ptr<VideoTrack> screenVideo() const { return screen_; }
    // Decoded audio received on a mid so far, in milliseconds.
    [[nodiscard]] qint64 audioReceivedMs(const QString& mid) const;
    // Milliseconds since the last received media buffer; -1 before the first.
    [[nodiscard]] qint64 msSinceMedia() const;
    // The microphone's level before and after its processing, in dBFS over the last second.
    [[nodiscard]] std::pair<double, double> micLevels() const;
    [[nodiscard]] bool capturing() const { return capturing_; }

    // Publisher with the low layer: whether the camera's high layer is encoded and sent (it
    // is from the start); turned on, it starts with a key frame.
    void setHighLayerSending(bool on);
    [[nodiscard]] bool highLayerSending() const { return highSending_; }
    // The m-line of the camera's high layer; empty without a camera.
    [[nodiscard]] QString highLayerMid() const;

    // Stops all media at once, as a dead network would (tests of recovery).
    void cutForTest();

    // Reached from GStreamer's threads through the relay only.
    void channelOpened();
    void adoptChannel(GstWebRTCDataChannel* channel);
    void capsChanged();

    // Capture pipelines alive in this process (what a test checks after leaving).
    [[nodiscard]] static int liveCaptures();

signals:
    void localCandidate(const QJsonObject& candidate);
    // `label` names the channel: a publisher's feed id on the subscriber.
    void dataReceived(const QString& label, const QByteArray& bytes);
    void failed(const QString& reason);
    // The first decoded frame or audio of a mid (subscriber), or of the preview (publisher).
    void mediaStarted(const QString& mid);
    // The level of the decoded audio of a mid (subscriber) or the captured audio (publisher,
    // empty mid) in dBFS, about every 100 ms while audio flows.
    void audioLevel(const QString& mid, double dbfs);

private:
    friend struct PeerRelay;
    void build();
    void flushData();
    QCoro::Task<> waitForCaps();
    [[nodiscard]] bool sinkPadsHaveCaps() const;
    [[nodiscard]] QString publisherDescription();

    const Options options_;
    std::shared_ptr<PeerRelay> relay_;
    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
    GObject* iceAgent_ = nullptr;
    GstWebRTCDataChannel* sendChannel_ = nullptr;
    QList<GstWebRTCDataChannel*> channels_;
    QList<QByteArray> outbox_;
    bool channelOpen_ = false;
    // Resolved once every sink pad of the publisher has its caps.
    std::optional<base::Promise<void>> capsReady_;
    bool capturing_ = false;
    bool highSending_ = true;
    QList<Stream> streams_;
    QStringList padDescriptions_;  // the description of each sink pad, by its number
    std::shared_ptr<VideoTrack> video_;
    std::shared_ptr<VideoTrack> screen_;
};

}  // namespace media_room
