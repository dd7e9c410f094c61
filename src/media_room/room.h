#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "media_room/room_types.h"

namespace media_room {

class VideoTrack;

// A media room the local participant is in: connect with a server address and an access
// token, publish microphone, camera and screen, receive the others' tracks and exchange data
// messages. `changed` follows every change of the participants or tracks; `event` says what
// happened. Every method runs on the UI thread; an implementation marshals its own threads'
// work back to it.
class Room : public QObject {
    Q_OBJECT

public:
    enum class State { Disconnected, Connecting, Connected, Reconnecting };
    // A fresh access for the same participant (given its feed id); nothing when the participant
    // may no longer be in the room, which then leaves it (reason Removed). A failure is tried
    // again until the token runs out.
    using TokenRenewal = std::function<QCoro::Task<std::optional<RoomAccess>>(QString feedId)>;

    using QObject::QObject;
    ~Room() override;

    // Fails with the server's or the token's reason; a disconnectFromRoom() meanwhile fails it too.
    virtual QCoro::Task<> connectToRoom(QString url, QString token) = 0;
    // Leaves the room and stops every capture. Safe in any state.
    virtual QCoro::Task<> disconnectFromRoom() = 0;

    [[nodiscard]] virtual State state() const = 0;
    // The local participant once connected (identity from the token).
    [[nodiscard]] virtual std::optional<Participant> localParticipant() const = 0;
    // In the order they joined.
    [[nodiscard]] virtual QList<Participant> remoteParticipants() const = 0;
    // The decoded frames of a subscribed remote video track, or of a local video track (its
    // preview); null when there is none.
    [[nodiscard]] virtual std::shared_ptr<VideoTrack> videoTrack(const QString& trackSid) const = 0;

    // Each answers when the track is published or unpublished, or fails with a readable reason
    // (a missing device among them); the room goes on either way.
    virtual QCoro::Task<> setMicrophoneEnabled(bool on, AudioCaptureOptions options = {}) = 0;
    virtual QCoro::Task<> setCameraEnabled(bool on, CameraCaptureOptions options = {}) = 0;
    virtual QCoro::Task<> setScreenShareEnabled(bool on) = 0;
    // Loudspeaker or earpiece; a desktop has only one route.
    virtual QCoro::Task<> setSpeakerphoneOn(bool on);

    // Why the others cannot be heard on this computer (no sound output), once connected; empty
    // when their sound plays.
    [[nodiscard]] virtual QString playbackUnavailable() const { return {}; }

    // Reliable, ordered, to every other participant; never delivered back to the sender.
    virtual QCoro::Task<> publishData(QByteArray data, QString topic) = 0;

    // How this room renews its access: a fresh address and token for the same participant
    // (given its feed id), asked for before the current token expires and when the server went
    // away (it may have been started anew). Without one the room stays until its token runs
    // out and reconnects with what it joined with.
    void setTokenRenewal(TokenRenewal renewal) { renewal_ = std::move(renewal); }

protected:
    TokenRenewal renewal_;

signals:
    void changed();
    void event(const media_room::RoomEvent& event);
};

}  // namespace media_room
