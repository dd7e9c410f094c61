#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace media_room {

enum class TrackSource { Camera, Microphone, ScreenShare };
enum class TrackKind { Audio, Video };

[[nodiscard]] QString sourceName(TrackSource source);  // "camera", "microphone", "screen_share"
[[nodiscard]] std::optional<TrackSource> sourceFromName(const QString& name);
[[nodiscard]] TrackKind kindOf(TrackSource source);

// One published track of a participant, as the room last reported it.
struct TrackPublication final {
    QString sid;  // unique in the room
    TrackSource source = TrackSource::Microphone;
    bool muted = false;
    // A remote track whose media reaches this client; the local participant's own tracks
    // count as subscribed.
    bool subscribed = false;

    [[nodiscard]] TrackKind kind() const { return kindOf(source); }
    bool operator==(const TrackPublication&) const = default;
};

struct Participant final {
    QString identity;  // the member's uid
    QString name;
    QList<TrackPublication> tracks;

    [[nodiscard]] const TrackPublication* track(TrackSource source) const;
    bool operator==(const Participant&) const = default;
};

struct AudioCaptureOptions final {
    bool noiseSuppression = true;
    bool echoCancellation = true;
    bool autoGainControl = true;
    bool highPassFilter = true;
    bool typingNoiseDetection = true;
};

enum class CameraFacing { User, Environment };

struct CameraCaptureOptions final {
    int width = 1280;
    int height = 720;
    int frameRate = 30;
    int maxBitrate = 1'700'000;  // bit/s
    CameraFacing facing = CameraFacing::User;
};

// Where a room is served and the token that admits to it.
struct RoomAccess final {
    QString url;
    QString token;
};

enum class DisconnectReason {
    ClientInitiated,  // disconnectFromRoom() was called
    ServerGone,       // the media server closed the connection or stopped answering
    Removed,          // the server removed this participant from the room
    RoomClosed,       // those who run the room closed it for everyone (its call or meeting is over)
};

// What happened in a room; `participant` names the remote participant (or the local one for
// the local track events) and `track` the publication concerned.
struct RoomEvent final {
    enum class Type {
        Connected,
        Reconnecting,
        Reconnected,
        Disconnected,
        ParticipantConnected,
        ParticipantDisconnected,
        TrackPublished,
        TrackUnpublished,
        TrackSubscribed,
        TrackUnsubscribed,
        TrackMuted,
        TrackUnmuted,
        LocalTrackPublished,
        LocalTrackUnpublished,
        ActiveSpeakersChanged,
        DataReceived,
    };
    Type type = Type::Connected;
    QString participant;  // identity
    TrackPublication track;
    DisconnectReason reason = DisconnectReason::ClientInitiated;
    QStringList speakers;  // identities, loudest first
    QByteArray data;
    QString topic;
};

[[nodiscard]] QString eventName(RoomEvent::Type type);

}  // namespace media_room
