#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include "features/room/person_line.h"

namespace media_room {
class Room;
struct RoomEvent;
}  // namespace media_room

// The participants panel: everyone in the media room with their microphone, read from the
// room's own tracks at every change.
class ParticipantsPanelState final : public QObject {
    Q_OBJECT
public:
    ParticipantsPanelState(media_room::Room* room, bool canManage, QObject* parent = nullptr);

    [[nodiscard]] QString heading() const;
    [[nodiscard]] bool canManage() const { return canManage_; }
    // The local participant first, "(You)" after its name.
    [[nodiscard]] QList<PersonLine> lines() const;

signals:
    void changed();

private:
    void onEvent(const media_room::RoomEvent& event);

    QPointer<media_room::Room> room_;
    const bool canManage_;
};
