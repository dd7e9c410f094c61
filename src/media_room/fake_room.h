#pragma once

#include <QHash>
#include <QStringList>

#include "media_room/room.h"

namespace media_room {

// A room for screen tests: it records what the screen asked of it and plays the events a test
// scripts. Connecting succeeds at once unless a failure was set; every switch answers at once
// unless a failure was set for it.
class FakeRoom final : public Room {
    Q_OBJECT

public:
    explicit FakeRoom(QObject* parent = nullptr);
    ~FakeRoom() override;

    QCoro::Task<> connectToRoom(QString url, QString token) override;
    QCoro::Task<> disconnectFromRoom() override;
    [[nodiscard]] State state() const override { return state_; }
    [[nodiscard]] std::optional<Participant> localParticipant() const override;
    [[nodiscard]] QList<Participant> remoteParticipants() const override { return remotes_; }
    [[nodiscard]] std::shared_ptr<VideoTrack> videoTrack(const QString& trackSid) const override;
    QCoro::Task<> setMicrophoneEnabled(bool on, AudioCaptureOptions options = {}) override;
    QCoro::Task<> setCameraEnabled(bool on, CameraCaptureOptions options = {}) override;
    QCoro::Task<> setScreenShareEnabled(bool on) override;
    QCoro::Task<> setSpeakerphoneOn(bool on) override;
    QCoro::Task<> publishData(QByteArray data, QString topic) override;

    // --- scripting
    void setLocal(QString identity, QString name);
    // A non-empty text makes the operation fail with it ("connect", "microphone", "camera",
    // "screen", "speaker", "data").
    void failNext(const QString& operation, const QString& text);
    void addRemote(const Participant& participant);
    void removeRemote(const QString& identity);
    void publishRemoteTrack(const QString& identity, const TrackPublication& track);
    void unpublishRemoteTrack(const QString& identity, const QString& sid);
    void setRemoteTrackMuted(const QString& identity, const QString& sid, bool muted);
    void muteLocal(TrackSource source, bool muted);
    void receiveData(const QString& identity, const QByteArray& data, const QString& topic);
    void setActiveSpeakers(const QStringList& identities);
    void dropConnection(DisconnectReason reason = DisconnectReason::ServerGone);
    // The media connection is being restored, and then is again.
    void loseMedia();
    void restoreMedia();
    void setVideoTrack(const QString& sid, std::shared_ptr<VideoTrack> track);

    // --- what was asked
    struct Sent {
        QByteArray data;
        QString topic;
    };
    [[nodiscard]] const QList<Sent>& sent() const { return sent_; }
    [[nodiscard]] const QStringList& calls() const { return calls_; }
    [[nodiscard]] QString connectedUrl() const { return url_; }
    [[nodiscard]] QString connectedToken() const { return token_; }
    [[nodiscard]] bool speakerphoneOn() const { return speaker_; }
    [[nodiscard]] const TokenRenewal& tokenRenewal() const { return renewal_; }

private:
    void check(const QString& operation);
    QCoro::Task<> setLocalTrack(TrackSource source, bool on, const QString& operation);
    void emitEvent(RoomEvent::Type type, const QString& participant = {},
                   const TrackPublication& track = {});
    Participant* remote(const QString& identity);

    State state_ = State::Disconnected;
    Participant local_;
    QList<Participant> remotes_;
    QHash<QString, QString> failures_;
    QHash<QString, std::shared_ptr<VideoTrack>> videos_;
    QList<Sent> sent_;
    QStringList calls_;
    QString url_;
    QString token_;
    bool speaker_ = true;
};

}  // namespace media_room
