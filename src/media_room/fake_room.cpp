/*
 * Plays a media room in memory: requests are answered without waiting, and the scripting calls
 * change the same state and raise the events a server would have caused. Joining, the switches and
 * sending data pass through check(), which records the call and throws if a failure was set for
 * that name. state_ decides what is allowed: local tracks and data need Connected, and loseMedia()
 * and restoreMedia() move between Connected and Reconnecting. State is changed before the matching
 * event is emitted, so a listener that reads the room back sees the new situation.
 */
#include "media_room/fake_room.h"

#include "base/errors.h"
#include "media_room/video_track.h"

namespace media_room {

FakeRoom::FakeRoom(QObject* parent) : Room(parent) {
    // Local events have an identity to carry even if setLocal() is not called.
    local_.identity = QStringLiteral("me");
}

FakeRoom::~FakeRoom() = default;

// Records the call first, so a call made to fail is listed too. take() removes the failure as it
// reads it: after failNext("data", "No line") one publishData() throws "No line" and the next goes
// through. With nothing set take() gives an empty string, which counts as no failure.
void FakeRoom::check(const QString& operation) {
    calls_.append(operation);
    const QString text = failures_.take(operation);
    if (!text.isEmpty()) throw base::StateError(text);
}

QCoro::Task<> FakeRoom::connectToRoom(QString url, QString token) {
    // Tested before check(), so a refused second join is not recorded and uses up no scripted
    // failure.
    if (state_ != State::Disconnected) throw base::StateError(QStringLiteral("Already in a room."));
    state_ = State::Connecting;
    try {
        check(QStringLiteral("connect"));
    } catch (...) {
        // Without this the room would stay in Connecting, and the next attempt would be refused as
        // already in a room.
        state_ = State::Disconnected;
        throw;
    }
    // Kept only after check() has passed: a failed attempt leaves connectedUrl() and
    // connectedToken() as they were.
    url_ = std::move(url);
    token_ = std::move(token);
    state_ = State::Connected;
    emitEvent(RoomEvent::Type::Connected);
    emit changed();
    co_return;
}

QCoro::Task<> FakeRoom::disconnectFromRoom() {
    // Recorded directly and not through check(), so leaving can't be scripted to fail.
    calls_.append(QStringLiteral("disconnect"));
    // Read before the state is overwritten. Leaving a room that was not joined is recorded but
    // raises no event.
    const bool was = state_ == State::Connected;
    state_ = State::Disconnected;
    local_.tracks.clear();
    if (was) {
        RoomEvent e;
        e.type = RoomEvent::Type::Disconnected;
        e.reason = DisconnectReason::ClientInitiated;
        emit event(e);
    }
    co_return;
}

std::optional<Participant> FakeRoom::localParticipant() const {
    // Nothing is given while connecting or reconnecting either, though local_ keeps its data.
    if (state_ != State::Connected) return std::nullopt;
    return local_;
}

std::shared_ptr<VideoTrack> FakeRoom::videoTrack(const QString& trackSid) const {
    // An unknown sid gives an empty pointer.
    return videos_.value(trackSid);
}

// The shared path of the microphone, camera and screen switches. Asking for what is already so
// raises no track event, but changed() is still emitted.
QCoro::Task<> FakeRoom::setLocalTrack(TrackSource source, bool on, const QString& operation) {
    // The direction is part of the recorded name, so calls() tells "camera on" from "camera off".
    check(operation + (on ? QStringLiteral(" on") : QStringLiteral(" off")));
    if (state_ != State::Connected) throw base::StateError(QStringLiteral("Not in a room."));
    const TrackPublication* existing = local_.track(source);
    if (on && !existing) {
        // The sid is built from the source alone, so a track switched off and on again comes back
        // under the same sid.
        TrackPublication t{QStringLiteral("local-") + sourceName(source), source, false, true};
        local_.tracks.append(t);
        emitEvent(RoomEvent::Type::LocalTrackPublished, local_.identity, t);
    } else if (!on && existing) {
        // Copied because existing points into the list that the next line shrinks; the event still
        // has to describe the removed track.
        const TrackPublication t = *existing;
        local_.tracks.removeIf([source](const TrackPublication& p) { return p.source == source; });
        emitEvent(RoomEvent::Type::LocalTrackUnpublished, local_.identity, t);
    }
    emit changed();
    co_return;
}

QCoro::Task<> FakeRoom::setMicrophoneEnabled(bool on, AudioCaptureOptions) {
    co_await setLocalTrack(TrackSource::Microphone, on, QStringLiteral("microphone"));
}

QCoro::Task<> FakeRoom::setCameraEnabled(bool on, CameraCaptureOptions) {
    co_await setLocalTrack(TrackSource::Camera, on, QStringLiteral("camera"));
}

QCoro::Task<> FakeRoom::setScreenShareEnabled(bool on) {
    co_await setLocalTrack(TrackSource::ScreenShare, on, QStringLiteral("screen"));
}

QCoro::Task<> FakeRoom::setSpeakerphoneOn(bool on) {
    check(QStringLiteral("speaker"));
    speaker_ = on;
    co_return;
}

QCoro::Task<> FakeRoom::publishData(QByteArray data, QString topic) {
    check(QStringLiteral("data"));
    // Tested after check(), so data sent outside a room shows up in calls() but not in sent().
    if (state_ != State::Connected) throw base::StateError(QStringLiteral("Not in a room."));
    sent_.append(Sent{std::move(data), std::move(topic)});
    co_return;
}

void FakeRoom::setLocal(QString identity, QString name) {
    local_.identity = std::move(identity);
    local_.name = std::move(name);
}

// Holds one text for each operation: a second call before the failure is used replaces the first.
void FakeRoom::failNext(const QString& operation, const QString& text) {
    failures_.insert(operation, text);
}

// The pointer leads into remotes_, so it must not be kept across a change to that list. Null when
// nobody has that identity.
Participant* FakeRoom::remote(const QString& identity) {
    for (Participant& p : remotes_) {
        if (p.identity == identity) return &p;
    }
    return nullptr;
}

void FakeRoom::addRemote(const Participant& participant) {
    // Identities are unique in remotes_; a repeated one is ignored without an event, and its
    // tracks are not merged.
    if (remote(participant.identity)) return;
    remotes_.append(participant);
    emitEvent(RoomEvent::Type::ParticipantConnected, participant.identity);
    // The participant is told before its tracks, and a track's publication before its
    // subscription, so a listener can build each on the one before.
    for (const TrackPublication& t : participant.tracks) {
        emitEvent(RoomEvent::Type::TrackPublished, participant.identity, t);
        if (t.subscribed) emitEvent(RoomEvent::Type::TrackSubscribed, participant.identity, t);
    }
    emit changed();
}

void FakeRoom::removeRemote(const QString& identity) {
    if (!remote(identity)) return;
    remotes_.removeIf([&identity](const Participant& p) { return p.identity == identity; });
    emitEvent(RoomEvent::Type::ParticipantDisconnected, identity);
    emit changed();
}

void FakeRoom::publishRemoteTrack(const QString& identity, const TrackPublication& track) {
    Participant* p = remote(identity);
    if (!p) return;
    p->tracks.append(track);
    emitEvent(RoomEvent::Type::TrackPublished, identity, track);
    if (track.subscribed) emitEvent(RoomEvent::Type::TrackSubscribed, identity, track);
    emit changed();
}

void FakeRoom::unpublishRemoteTrack(const QString& identity, const QString& sid) {
    Participant* p = remote(identity);
    if (!p) return;
    for (qsizetype i = 0; i < p->tracks.size(); ++i) {
        if (p->tracks[i].sid != sid) continue;
        // Taken out before anyone is told. The subscription ends before the publication, the
        // reverse of the order in publishRemoteTrack().
        const TrackPublication t = p->tracks.takeAt(i);
        if (t.subscribed) emitEvent(RoomEvent::Type::TrackUnsubscribed, identity, t);
        emitEvent(RoomEvent::Type::TrackUnpublished, identity, t);
        emit changed();
        return;
    }
}

void FakeRoom::setRemoteTrackMuted(const QString& identity, const QString& sid, bool muted) {
    Participant* p = remote(identity);
    if (!p) return;
    for (TrackPublication& t : p->tracks) {
        // A track already in the wanted state raises nothing, so repeating a mute is silent.
        if (t.sid != sid || t.muted == muted) continue;
        t.muted = muted;
        emitEvent(muted ? RoomEvent::Type::TrackMuted : RoomEvent::Type::TrackUnmuted, identity, t);
        emit changed();
    }
}

// Changes the mute flag of a published local track; the track stays in the list, unlike with
// setLocalTrack(). Nothing happens if the source has no track or is already so.
void FakeRoom::muteLocal(TrackSource source, bool muted) {
    for (TrackPublication& t : local_.tracks) {
        if (t.source != source || t.muted == muted) continue;
        t.muted = muted;
        // A listener may switch the track off at once: told from a copy, outside the loop.
        const TrackPublication told = t;
        emitEvent(muted ? RoomEvent::Type::TrackMuted : RoomEvent::Type::TrackUnmuted,
                  local_.identity, told);
        emit changed();
        return;
    }
}

// Needs neither a connection nor a known sender, so a test can also play data from an identity
// that is not in the room.
void FakeRoom::receiveData(const QString& identity, const QByteArray& data, const QString& topic) {
    RoomEvent e;
    e.type = RoomEvent::Type::DataReceived;
    e.participant = identity;
    e.data = data;
    e.topic = topic;
    emit event(e);
}

void FakeRoom::setActiveSpeakers(const QStringList& identities) {
    RoomEvent e;
    e.type = RoomEvent::Type::ActiveSpeakersChanged;
    e.speakers = identities;
    emit event(e);
}

void FakeRoom::loseMedia() {
    if (state_ != State::Connected) return;
    state_ = State::Reconnecting;
    emitEvent(RoomEvent::Type::Reconnecting);
}

void FakeRoom::restoreMedia() {
    // Only a room that lost its media can get it back; from another state the call does nothing.
    if (state_ != State::Reconnecting) return;
    state_ = State::Connected;
    emitEvent(RoomEvent::Type::Reconnected);
}

void FakeRoom::dropConnection(DisconnectReason reason) {
    if (state_ != State::Connected && state_ != State::Reconnecting) return;
    state_ = State::Disconnected;
    // Emptied before the event, so a listener that looks at the room finds no participants or
    // tracks left.
    remotes_.clear();
    local_.tracks.clear();
    RoomEvent e;
    e.type = RoomEvent::Type::Disconnected;
    e.reason = reason;
    emit event(e);
    emit changed();
}

void FakeRoom::setVideoTrack(const QString& sid, std::shared_ptr<VideoTrack> track) {
    // A second track for the same sid replaces the first. No event is raised.
    videos_.insert(sid, std::move(track));
}

void FakeRoom::emitEvent(RoomEvent::Type type, const QString& participant,
                         const TrackPublication& track) {
    RoomEvent e;
    e.type = type;
    e.participant = participant;
    e.track = track;
    emit event(e);
}

}  // namespace media_room
