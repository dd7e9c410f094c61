#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include "media_room/media_sources.h"
#include "media_room/room.h"
#include "media_room/speaker_tracker.h"

namespace media_room {

class JanusSession;
class PeerConnection;

// The room over the media server's video room: one data-only publisher that stands for the
// participant and carries its data messages, one publisher per switched-on source, and one
// subscriber per remote feed. The token names the room and the participant (call_token.h).
class JanusRoom final : public Room {
    Q_OBJECT

public:
    struct Options {
        MediaSources sources;
        // Play received audio on the default output; otherwise decode and count it only.
        bool playAudio = true;
        int width = 640;
        int height = 360;
        int frameRate = 30;
        // The backend's public key (32 bytes): only participants whose passport it verifies
        // are shown; the feeds and messages of any other are dropped.
        QByteArray identityKey;
        // Tests act as a modified client with it: the room goes on as if the server had not
        // put this participant out.
        bool ignoreRemoval = false;
    };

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
    void setTokenRenewal(TokenRenewal renewal) override { renewal_ = std::move(renewal); }

    // Decoded audio received on a remote track, in milliseconds.
    [[nodiscard]] qint64 audioReceivedMs(const QString& trackSid) const;

private:
    struct Feed {
        QString id;
        QString identity;
        QString name;
        QString kind;  // "data" or a source name
        qint64 issuedAt = 0;
        qint64 expiresAt = 0;
        qint64 handle = 0;
        PeerConnection* pc = nullptr;
        bool subscribed = false;
    };
    struct LocalFeed {
        QString id;
        qint64 handle = 0;
        PeerConnection* pc = nullptr;
    };

    QCoro::Task<> setSource(TrackSource source, bool on, int width, int height, int frameRate);
    QCoro::Task<> publish(TrackSource source, QString description, int width, int height,
                          int frameRate);
    QCoro::Task<> subscribe(QString feedId);
    QCoro::Task<> joinAndPublish(qint64 handle, QString feedId, QString kind, PeerConnection* pc);
    void onHandleEvent(qint64 handle, const QJsonObject& message);
    void addPublishers(const QJsonArray& publishers);
    void removeFeed(const QString& feedId);
    void onData(const QString& feedId, const QByteArray& bytes);
    void onLost(const QString& reason, DisconnectReason why = DisconnectReason::ServerGone);
    // The feed's passport as the backend signed it, or nothing (the feed is then nobody's).
    [[nodiscard]] std::optional<Feed> verifiedFeed(const QString& id, const QString& display) const;
    void onDisplayChanged(const QString& feedId, const QString& display);
    void dropExpiredFeeds();
    void scheduleRenewal();
    static QCoro::Task<> renew(QPointer<JanusRoom> self, int generation);
    void applyToken(const QString& token);
    void teardown();
    void requireCurrent(const QPointer<JanusRoom>& self, int generation) const;
    PeerConnection* makePeer(qint64 handle, bool data, QString audio, QString video, int width,
                             int height, int fps);
    void emitEvent(RoomEvent::Type type, const QString& participant = {},
                   const TrackPublication& track = {});
    void listenForSpeaker(PeerConnection* pc, const QString& identity);
    // Each takes what the tracker says and reports a changed list.
    void onSpeakers(bool changed);
    [[nodiscard]] TrackPublication publicationOf(const Feed& feed) const;

    const Options options_;
    State state_ = State::Disconnected;
    int generation_ = 0;
    JanusSession* session_ = nullptr;
    QString room_;
    QString serverToken_;
    QString passport_;
    QString identity_;
    QString name_;
    QString feed_;  // the feed id of this participant's passport
    qint64 expiresAt_ = 0;
    QString privateId_;  // the server's private id of the presence feed
    int published_ = 0;
    TokenRenewal renewal_;
    QTimer renewTimer_;
    QTimer expiryCheck_;
    // Feeds that left, with the issue time of their passport: a copy of an old passport cannot
    // bring one back.
    QHash<QString, qint64> leftFeeds_;
    bool loopback_ = false;
    LocalFeed presence_;
    QHash<TrackSource, LocalFeed> local_;
    QHash<QString, Feed> feeds_;
    QStringList order_;  // remote identities in the order they joined
    QHash<qint64, PeerConnection*> peers_;
    SpeakerTracker speakers_;
    QElapsedTimer sinceStart_;
    // Ends a hold when the speaker's audio stops arriving altogether.
    QTimer speakerHold_;
};

}  // namespace media_room
