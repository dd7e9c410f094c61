#pragma once

#include <qcoro/qcorotask.h>

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>

#include "base/promise.h"

typedef struct _GObject GObject;
typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstWebRTCDataChannel GstWebRTCDataChannel;

namespace media_room {

class VideoTrack;
struct PeerRelay;

// One WebRTC peer connection to the media server over GStreamer's webrtcbin: a publisher
// (a capture branch and/or a data channel, offering) or a subscriber (answering the server's
// offer, decoding what arrives). GStreamer's threads reach this object only through its relay,
// which queues their work onto the UI thread and is cut when the connection goes away.
class PeerConnection final : public QObject {
    Q_OBJECT

public:
    struct Options {
        // The capture branch, as a GStreamer launch description ending in raw audio or video;
        // empty for none.
        QString audioSource;
        QString videoSource;
        int width = 640;
        int height = 360;
        int frameRate = 30;
        int videoBitrate = 1'200'000;
        bool dataChannel = false;
        // Play received audio on the default output (otherwise it is decoded and counted only).
        bool playAudio = true;
        // The server is on this machine: gather only the loopback address.
        bool loopbackOnly = false;
    };

    explicit PeerConnection(Options options, QObject* parent = nullptr);
    ~PeerConnection() override;

    // Publisher: starts the capture, waits for its first caps and answers the offer.
    QCoro::Task<QJsonObject> createOffer();
    QCoro::Task<> applyAnswer(QJsonObject jsep);
    // Subscriber: answers the server's offer.
    QCoro::Task<QJsonObject> answer(QJsonObject offer);
    // A candidate the server trickled ({"candidate", "sdpMLineIndex"}) or {"completed": true}.
    void addRemoteCandidate(const QJsonObject& candidate);
    // Queued until the channel is open.
    void sendData(const QByteArray& bytes);

    // Decoded video (subscriber) or the capture's preview (publisher); null when none.
    [[nodiscard]] std::shared_ptr<VideoTrack> video() const { return video_; }
    // Decoded audio received so far, in milliseconds.
    [[nodiscard]] qint64 audioReceivedMs() const;
    [[nodiscard]] bool capturing() const { return capturing_; }

    // Reached from GStreamer's threads through the relay only.
    void channelOpened();
    void adoptChannel(GstWebRTCDataChannel* channel);

    // Capture pipelines alive in this process (what a test checks after leaving).
    [[nodiscard]] static int liveCaptures();

signals:
    void localCandidate(const QJsonObject& candidate);
    void dataReceived(const QByteArray& bytes);
    void failed(const QString& reason);
    void videoStarted();
    void audioStarted();
    // The level of the decoded (subscriber) or captured (publisher) audio in dBFS, about every
    // 100 ms while audio flows.
    void audioLevel(double dbfs);

private:
    friend struct PeerRelay;
    void build();
    void onRemotePad(GstPad* pad);
    void flushData();
    QCoro::Task<> waitForCaps();

    const Options options_;
    std::shared_ptr<PeerRelay> relay_;
    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
    GObject* iceAgent_ = nullptr;
    GstWebRTCDataChannel* sendChannel_ = nullptr;
    QList<GstWebRTCDataChannel*> channels_;
    QList<QByteArray> outbox_;
    bool channelOpen_ = false;
    bool capturing_ = false;
    std::shared_ptr<VideoTrack> video_;
    std::shared_ptr<std::atomic<qint64>> audioNs_;
    bool sawVideo_ = false;
};

// Prepares GStreamer once per process; fails when the WebRTC elements are missing.
void ensureGStreamer();
// Also makes the process's secure-transport certificate on a thread of its own.
void prepareMediaInBackground();

}  // namespace media_room
