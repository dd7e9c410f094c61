#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>

#include "base/clock.h"
#include "base/promise.h"
#include "base/timer.h"
#include "media_room/feed_registry.h"
#include "media_room/media_sources.h"
#include "media_room/room.h"
#include "media_room/room_answers.h"
#include "media_room/speaker_tracker.h"
#include "media_room/subscription_plan.h"

namespace media_room {

class AudioOut;
class JanusSession;
class PeerConnection;
class VideoTrack;

// The room over the media server's video room, with two connections whatever the room's
// size: one publishing connection that stands for the participant and carries its
// microphone, camera (a high and a low layer), screen and data messages, and one subscribing
// connection that carries every remote stream, updated as feeds come and go. Each remote
// camera arrives in the layer its view needs and not at all while no view shows it. A
// connection that fails or stalls is restarted; the token names the room and the
// participant, and the gate in front of the server gives every handle opened with it its feed
// id and display: who another participant is, is what the server says of their feed.
class JanusRoom final : public Room {
    Q_OBJECT

public:
    struct Options {
        MediaSources sources;
        // Play received audio on the default output; otherwise decode and count it only (or,
        // with test media and `sources.echoPath`, hand it to the microphone).
        bool playAudio = true;
        // When set, the camera's size and rate whatever the capture options ask.
        int width = 0;
        int height = 0;
        int frameRate = 0;
        // Tests act as a modified client with it: the room goes on as if the server had not
        // put this participant out.
        bool ignoreRemoval = false;
    };

    // A remote camera taller than this in its view gets the high layer.
    static constexpr int kHighLayerMinHeight = SubscriptionPlan::kHighLayerMinHeight;

    explicit JanusRoom(Options options, QObject* parent = nullptr);
    ~JanusRoom() override;

    QCoro::Task<> connectToRoom(QString url, QString token) override;
    QCoro::Task<> disconnectFromRoom() override;
    [[nodiscard]] State state() const override { return state_; }
    [[nodiscard]] std::optional<Participant> localParticipant() const override;
    [[nodiscard]] QList<Participant> remoteParticipants() const override;
    [[nodiscard]] std::shared_ptr<VideoTrack> videoTrack(const QString& trackSid) const override;
    QCoro::Task<> setMicrophoneEnabled(bool on, AudioCaptureOptions options = {}) override;
    QCoro::Task<> setCameraEnabled(bool on, CameraCaptureOptions options = {}) override;
    QCoro::Task<> setScreenShareEnabled(bool on) override;
    QCoro::Task<> publishData(QByteArray data, QString topic) override;
    [[nodiscard]] QString playbackUnavailable() const override;

    // Decoded audio received on a remote track, in milliseconds.
    [[nodiscard]] qint64 audioReceivedMs(const QString& trackSid) const;
    // The layer a remote camera arrives in: "camera" or "camera_low"; empty when paused or
    // not received.
    [[nodiscard]] QString layerOf(const QString& trackSid) const;
    // Remote video streams being received and decoded now.
    [[nodiscard]] int activeVideoStreams() const;
    // The microphone's level before and after its processing (echo cancellation), in dBFS.
    [[nodiscard]] std::pair<double, double> micLevels() const;
    // Whether this participant's camera is sent in its high layer now: only while someone
    // shows it large (and for a moment after it starts or the last one stopped).
    [[nodiscard]] bool sendsHighLayer() const;
    // The connections in use: 1 publishing, 1 subscribing once somebody else is there.
    [[nodiscard]] int connectionCount() const;
    // Tests of recovery: the media of one connection stops as on a dead network.
    void cutConnectionForTest(bool subscriber);

private:
    // Where recovering from trouble is: nowhere, or reconnecting one connection or the
    // whole session.
    enum class Recovery {
        None,
        Resubscribing,  // the subscribing connection anew; done at its first media
        Republishing,   // the publishing connection anew
        Rejoining,      // the server went away: the session, the presence and both connections
    };
    // A task that runs one at a time: a change while it runs makes it run again.
    enum class Serial { Idle, Running, Again };

    struct Capture {
        QString description;
        int width = 0;
        int height = 0;
        int frameRate = 0;
        int bitrate = 0;
        AudioCaptureOptions audio;
    };

    QCoro::Task<> join(QString url, QString token, int generation);
    QCoro::Task<> setSource(TrackSource source, bool on, Capture capture);
    QCoro::Task<> republish();
    QCoro::Task<> publishOnce(int generation);
    QCoro::Task<> updateSubscription();
    // updateSubscription, made anew later when it fails.
    static QCoro::Task<> subscribe(QPointer<JanusRoom> self);
    QCoro::Task<> answerOffer(QJsonObject offer, int generation);
    QCoro::Task<> reconnect(QString why);
    void onHandleEvent(qint64 handle, const QJsonObject& message);
    void onPublisherEvent(const QJsonObject& data);
    void onSubscriberEvent(const QJsonObject& data, const QJsonObject& jsep);
    void readSubscription(const QJsonArray& streams);
    void routeStreams();
    void addPublishers(const QJsonArray& publishers);
    void listenToFeeds();
    void onFeedAnnounced(const RemoteFeed& feed, const RemoteFeed& before, bool newcomer);
    void onStreamsGone(const RemoteFeed& before);
    // The server holds back, or lets through again, a stream of my current feed.
    void onOwnModeration(const QString& mid, bool held);
    [[nodiscard]] bool ownHeld(TrackSource source) const;
    void onData(const QString& feedId, const QByteArray& bytes);
    // Tells the others whose high layer this participant shows, when that changed (and again
    // now and then while it shows any).
    void announceLayers(qint64 now);
    void onLayersWanted(const QString& identity, const QByteArray& feeds);
    // Sends the camera's high layer while someone wants it, and not after nobody has for a
    // while.
    void decideHighLayer(qint64 now);
    void onMediaStarted(const QString& mid);
    // The server, or the connection to it, went away: the room reconnects. With `final` it
    // leaves for that reason instead (put out, the room closed).
    void onLost(const QString& reason, std::optional<DisconnectReason> final = std::nullopt);
    void scheduleRenewal();
    static QCoro::Task<> renew(QPointer<JanusRoom> self, int generation);
    // Takes a renewed token of this participant; false when it is someone else's.
    bool applyToken(const QString& token);
    void onConnectionTrouble(bool subscriber, const QString& reason);
    void startRecovery(Recovery recovery);
    void watch();
    void teardown();
    void dropSubscriber();
    void retireOldFeeds();
    static void requireCurrent(const QPointer<JanusRoom>& self, int generation);
    PeerConnection* makePeer(qint64 handle, bool subscriber);
    void emitEvent(RoomEvent::Type type, const QString& participant = {},
                   const TrackPublication& track = {});
    void onSpeakers(bool changed);
    // The size the feed's camera is shown at now.
    [[nodiscard]] QSize cameraViewOf(const QString& feedId) const;
    [[nodiscard]] std::optional<TrackPublication> publicationOf(const RemoteFeed& feed,
                                                                const QString& description) const;
    [[nodiscard]] QList<TrackSource> localSources() const;
    [[nodiscard]] QString describeSource(TrackSource source, CameraFacing facing) const;
    void setState(State state);
    // Milliseconds on the room's clock since it was made.
    [[nodiscard]] qint64 nowMs() const;
    [[nodiscard]] qint64 nowSeconds() const;

    const Options options_;
    base::Clock& clock_;
    const base::DateTime start_;
    // With test media, the channel that carries the playback back to the microphone.
    QString echoChannel_;
    State state_ = State::Disconnected;
    Recovery recovery_ = Recovery::None;
    qint64 troubleSinceMs_ = 0;
    int generation_ = 0;
    JanusSession* session_ = nullptr;
    QString url_;
    QString token_;
    QString room_;
    QString identity_;
    QString name_;
    QString admission_;  // its id, what a renewal names
    qint64 expiresAt_ = 0;
    base::Timer renewTimer_;
    bool loopback_ = false;
    std::shared_ptr<AudioOut> audioOut_;

    // The participant in the room: a handle that publishes nothing; it hears the room's events,
    // and the subscription belongs to it, so putting it out ends what it receives.
    qint64 presenceHandle_ = 0;
    QString privateId_;

    // Publishing.
    QString feedId_;
    QSet<QString> ownFeeds_;  // this participant's feeds, the current and the earlier ones
    QList<qint64> retiring_;  // earlier publishing handles, to leave once the new one is up
    base::Timer retireTimer_;
    qint64 pubHandle_ = 0;
    PeerConnection* publisher_ = nullptr;
    QHash<TrackSource, Capture> wanted_;     // the sources switched on
    QHash<TrackSource, QString> published_;  // what the current connection carries: sid
    QSet<QString> ownHeldMids_;  // of the current feed, held back by the server (a host's mute)
    Serial publishing_ = Serial::Idle;
    QList<base::Promise<void>> republishWaiters_;
    QList<QByteArray> unsent_;  // data messages while no publishing connection is up

    // Subscribing.
    qint64 subHandle_ = 0;
    PeerConnection* subscriber_ = nullptr;
    bool subscriberJoined_ = false;
    Serial updating_ = Serial::Idle;
    bool answering_ = false;
    std::optional<QJsonObject> pendingOffer_;
    // Resolved when the server's event that ends a postponed update has been answered.
    std::optional<base::Promise<void>> updated_;
    QList<QJsonObject> earlyCandidates_;
    SubscriptionPlan plan_;

    FeedRegistry feeds_;
    QHash<QString, std::shared_ptr<VideoTrack>> remoteVideo_;  // by track sid
    SpeakerTracker speakers_;
    // Ends a hold when the speaker's audio stops arriving altogether.
    base::Timer speakerHold_;
    // Layers, pauses and stalls.
    base::Timer watch_;
    base::Timer giveUp_;
    base::Timer resubscribe_;
    qint64 subscribeRetryMs_ = 1000;
    // When the server last held back or let through a stream (since start): silence that
    // follows is no stall.
    qint64 moderatedAtMs_ = -1;
    // When the watch last resumed or switched a stream, a renegotiation ended, or the
    // process was found starved: media may lag for a moment after.
    qint64 redirectedAtMs_ = -1;
    qint64 watchedAtMs_ = -1;
    // The high layers this participant asked for last, and when.
    QStringList announcedHigh_;
    qint64 announcedAtMs_ = -1;
    qint64 announceGap_ = 0;
    // Who asked for this participant's high layer (by identity), and when they said so.
    QHash<QString, qint64> highWantedAtMs_;
    qint64 highUnwantedSinceMs_ = -1;
};

}  // namespace media_room
