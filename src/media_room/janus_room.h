#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include "base/promise.h"
#include "media_room/media_sources.h"
#include "media_room/room.h"
#include "media_room/room_answers.h"
#include "media_room/speaker_tracker.h"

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
// participant and carries the backend's passport, which every receiver checks
// (call_token.h).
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
        // The backend's public key (32 bytes): only participants whose passport it verifies
        // are shown; the feeds and messages of any other are dropped.
        QByteArray identityKey;
        // Tests act as a modified client with it: the room goes on as if the server had not
        // put this participant out.
        bool ignoreRemoval = false;
        // Tests act as a modified client with it too: the ids it joins under, the presence's
        // (0) and each feed's (1, 2, ...) in place of its admission's.
        std::function<QString(int)> feedIdsForTest;
    };

    // A remote camera taller than this in its view gets the high layer.
    static constexpr int kHighLayerMinHeight = 200;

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
    // The connections in use: 1 publishing, 1 subscribing once somebody else is there.
    [[nodiscard]] int connectionCount() const;
    // Tests of recovery: the media of one connection stops as on a dead network.
    void cutConnectionForTest(bool subscriber);

private:
    using PublishedStream = media_room::PublishedStream;
    // A remote participant's connection, as the room announced it.
    struct Feed {
        QString id;
        QString identity;
        QString name;
        qint64 issuedAt = 0;  // of its passport
        qint64 expiresAt = 0;
        QList<PublishedStream> streams;
        bool unpublished = false;  // its streams are gone; it may publish again
    };
    // One m-line of the subscription.
    struct SubStream {
        QString mid;
        QString kind;
        QString feedId;
        QString feedMid;
        bool started = false;  // media arrived
        bool paused = false;
        qint64 hiddenSinceMs = -1;
    };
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
    QCoro::Task<> answerOffer(QJsonObject offer, int generation);
    QCoro::Task<> reconnect(QString why);
    void onHandleEvent(qint64 handle, const QJsonObject& message);
    void onPublisherEvent(const QJsonObject& data);
    void onModeration(const QString& feedId, const QString& mid, bool held);
    void onSubscriberEvent(const QJsonObject& data, const QJsonObject& jsep);
    void readSubscription(const QJsonArray& streams);
    void routeStreams();
    void addPublishers(const QJsonArray& publishers);
    void streamsGone(const QString& feedId);
    void removeFeed(const QString& feedId);
    void onData(const QString& feedId, const QByteArray& bytes);
    void onMediaStarted(const QString& mid);
    // The server, or the connection to it, went away: the room reconnects. With `final` it
    // leaves for that reason instead (put out, the room closed).
    void onLost(const QString& reason, std::optional<DisconnectReason> final = std::nullopt);
    // The feed's passport as the backend signed it, or nothing (the feed is then nobody's).
    [[nodiscard]] std::optional<Feed> verifiedFeed(const QString& id, const QString& display) const;
    void onDisplayChanged(const QString& feedId, const QString& display);
    [[nodiscard]] bool wasPutOut(const QJsonObject& data) const;
    void dropExpiredFeeds();
    void scheduleRenewal();
    static QCoro::Task<> renew(QPointer<JanusRoom> self, int generation);
    // Takes a renewed token of this participant; false when it is someone else's.
    bool applyToken(const QString& token);
    [[nodiscard]] QString nextFeedId();
    void onConnectionTrouble(bool subscriber, const QString& reason);
    void watch();
    void teardown();
    void dropSubscriber();
    void retireOldFeeds();
    static void requireCurrent(const QPointer<JanusRoom>& self, int generation);
    PeerConnection* makePeer(qint64 handle, bool subscriber);
    void emitEvent(RoomEvent::Type type, const QString& participant = {},
                   const TrackPublication& track = {});
    void onSpeakers(bool changed);
    [[nodiscard]] QString wantedMid(const Feed& feed, const QString& description) const;
    [[nodiscard]] const SubStream* subStreamFor(const QString& feedId,
                                                const QString& description) const;
    [[nodiscard]] std::optional<TrackPublication> publicationOf(const Feed& feed,
                                                                const QString& description) const;
    [[nodiscard]] QList<TrackSource> localSources() const;
    [[nodiscard]] QString describeSource(TrackSource source, CameraFacing facing) const;
    void setState(State state);

    const Options options_;
    // With test media, the channel that carries the playback back to the microphone.
    QString echoChannel_;
    State state_ = State::Disconnected;
    int generation_ = 0;
    JanusSession* session_ = nullptr;
    QString url_;
    QString token_;
    QString room_;
    QString serverToken_;
    QString passport_;
    QString identity_;
    QString name_;
    QString passportFeed_;  // the admission's id, under which the presence joins
    QByteArray feedSeed_;   // of the admission's feed ids
    int feedsMade_ = 0;
    qint64 expiresAt_ = 0;
    QTimer renewTimer_;
    QTimer expiryCheck_;
    // Feeds that left, with the issue time of their passport: a copy of an old passport cannot
    // bring one back.
    QHash<QString, qint64> leftFeeds_;
    bool loopback_ = false;
    std::shared_ptr<AudioOut> audioOut_;

    // The participant in the room: joined under the admission's id (which the server keeps
    // unique, and which is no feed id, so a copied passport publishes nothing under it); it
    // hears the room's events, and the subscription belongs to it, so putting it out ends
    // what it receives.
    qint64 presenceHandle_ = 0;
    QString privateId_;

    // Publishing.
    QString feedId_;
    QSet<QString> ownFeeds_;  // this participant's feeds, the current and the earlier ones
    QList<qint64> retiring_;  // earlier publishing handles, to leave once the new one is up
    qint64 pubHandle_ = 0;
    PeerConnection* publisher_ = nullptr;
    QHash<TrackSource, Capture> wanted_;     // the sources switched on
    QHash<TrackSource, QString> published_;  // what the current connection carries: sid
    bool republishing_ = false;
    bool republishAgain_ = false;
    QList<base::Promise<void>> republishWaiters_;
    QList<QByteArray> unsent_;  // data messages while no publishing connection is up

    // Subscribing.
    qint64 subHandle_ = 0;
    PeerConnection* subscriber_ = nullptr;
    bool subscriberJoined_ = false;
    bool updating_ = false;
    bool updateAgain_ = false;
    bool answering_ = false;
    std::optional<QJsonObject> pendingOffer_;
    QList<QJsonObject> earlyCandidates_;
    QHash<QString, SubStream> sub_;  // by mid
    QSet<QString> dataFeeds_;        // feeds whose data the subscription carries

    QHash<QString, Feed> feeds_;
    QStringList order_;  // remote identities in the order they joined
    QHash<QString, QTimer*> goneTimers_;
    QHash<QString, std::shared_ptr<VideoTrack>> remoteVideo_;  // by track sid
    SpeakerTracker speakers_;
    QElapsedTimer sinceStart_;
    // Ends a hold when the speaker's audio stops arriving altogether.
    QTimer speakerHold_;
    // Layers, pauses and stalls.
    QTimer watch_;
    bool reconnecting_ = false;
    QElapsedTimer troubleSince_;
    // When the server last held back or let through a stream (since start): silence that
    // follows is no stall.
    qint64 moderatedAtMs_ = -1;
};

}  // namespace media_room
