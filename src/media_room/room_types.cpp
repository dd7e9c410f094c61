/*
 * Maps track sources and room events to fixed names, and finds a participant's track by its
 * source. sourceName is the one table of source names, and sourceFromName searches it, so the two
 * directions cannot drift apart. The source names are also the stream descriptions that
 * readPublishers accepts, so changing one changes which streams are recognized.
 */
#include "media_room/room_types.h"

namespace media_room {

QString sourceName(TrackSource source) {
    switch (source) {
        case TrackSource::Camera:
            return QStringLiteral("camera");
        case TrackSource::Microphone:
            return QStringLiteral("microphone");
        case TrackSource::ScreenShare:
            return QStringLiteral("screen_share");
    }
    // Reached only for a value outside the listed sources. The switch has no default, so a
    // compiler can warn when a new source is not handled.
    return {};
}

// Names are compared exactly, including case: "camera" gives Camera, while "Camera" and
// "camera_low" give nullopt.
std::optional<TrackSource> sourceFromName(const QString& name) {
    // A new source must be added to this list as well, or its name is written by sourceName but
    // never recognized here.
    for (TrackSource s : {TrackSource::Camera, TrackSource::Microphone, TrackSource::ScreenShare}) {
        if (sourceName(s) == name) return s;
    }
    return std::nullopt;
}

TrackKind kindOf(TrackSource source) {
    // Any source but the microphone counts as video, so a new audio source needs a case of its
    // own.
    return source == TrackSource::Microphone ? TrackKind::Audio : TrackKind::Video;
}

// Gives the first track with that source, or null if there is none. The pointer leads into
// `tracks`, so it must not be kept beyond a change to that list or the participant's life.
const TrackPublication* Participant::track(TrackSource source) const {
    for (const TrackPublication& t : tracks) {
        if (t.source == source) return &t;
    }
    return nullptr;
}

QString eventName(RoomEvent::Type type) {
    using T = RoomEvent::Type;
    switch (type) {
        case T::Connected:
            return QStringLiteral("connected");
        case T::Reconnecting:
            return QStringLiteral("reconnecting");
        case T::Reconnected:
            return QStringLiteral("reconnected");
        case T::Disconnected:
            return QStringLiteral("disconnected");
        case T::ParticipantConnected:
            return QStringLiteral("participant connected");
        case T::ParticipantDisconnected:
            return QStringLiteral("participant disconnected");
        case T::TrackPublished:
            return QStringLiteral("track published");
        case T::TrackUnpublished:
            return QStringLiteral("track unpublished");
        case T::TrackSubscribed:
            return QStringLiteral("track subscribed");
        case T::TrackUnsubscribed:
            return QStringLiteral("track unsubscribed");
        case T::TrackMuted:
            return QStringLiteral("track muted");
        case T::TrackUnmuted:
            return QStringLiteral("track unmuted");
        case T::LocalTrackPublished:
            return QStringLiteral("local track published");
        case T::LocalTrackUnpublished:
            return QStringLiteral("local track unpublished");
        case T::ActiveSpeakersChanged:
            return QStringLiteral("active speakers changed");
        case T::DataReceived:
            return QStringLiteral("data received");
    }
    // As in sourceName, empty text stands for a value that no case covers.
    return {};
}

}  // namespace media_room
