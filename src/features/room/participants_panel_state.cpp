/*
 * Turns a media room into the lines and heading of the participants list. Nothing is cached:
 * lines() reads the room anew at each call, and changed() tells the panel to ask again. That
 * signal follows the room's own changed signal and selected events.
 */
#include "features/room/participants_panel_state.h"

#include "features/room/room_layout_plan.h"
#include "media_room/room.h"

ParticipantsPanelState::ParticipantsPanelState(media_room::Room* room, bool canManage,
                                               QObject* parent)
    : QObject(parent), room_(room), canManage_(canManage) {
    // Without a room nothing is connected, lines() is empty and the heading counts 0; the QPointer
    // gives the same lines once the room is destroyed.
    if (!room_) return;
    connect(room_, &media_room::Room::changed, this, &ParticipantsPanelState::changed);
    connect(room_, &media_room::Room::event, this, &ParticipantsPanelState::onEvent);
}

void ParticipantsPanelState::onEvent(const media_room::RoomEvent& event) {
    using T = media_room::RoomEvent::Type;
    switch (event.type) {
        case T::ParticipantConnected:
        case T::ParticipantDisconnected:
        case T::TrackSubscribed:
        case T::TrackUnsubscribed:
        case T::TrackMuted:
        case T::TrackUnmuted:
            // These events can change who is listed or whether a microphone shows as muted.
            emit changed();
            break;
        default:
            break;
    }
}

QList<PersonLine> ParticipantsPanelState::lines() const {
    QList<PersonLine> out;
    if (!room_) return out;
    if (const std::optional<media_room::Participant> local = room_->localParticipant()) {
        // "Ada" becomes "Ada (You)" with the initial "A"; an empty name becomes "You" with "Y".
        const QString name =
            local->name.isEmpty() ? QStringLiteral("You") : local->name + QStringLiteral(" (You)");
        out << PersonLine{
            local->identity, PersonLine::initialOf(name), name, {}, room_layout::isMuted(*local)};
    }
    for (const media_room::Participant& p : room_->remoteParticipants()) {
        const QString name = room_layout::labelOf(p);
        out << PersonLine{
            p.identity, PersonLine::initialOf(name), name, {}, room_layout::isMuted(p)};
    }
    return out;
}

QString ParticipantsPanelState::heading() const {
    return QStringLiteral("In the meeting · %1").arg(lines().size());
}
