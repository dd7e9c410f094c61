#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

class QVBoxLayout;
class ParticipantsPanelState;

namespace media_room {
class Room;
}

// The participants sheet: everyone in the room with their microphone; "Manage" opens the host
// controls for those who may.
class ParticipantsPanel final : public QWidget {
    Q_OBJECT
public:
    ParticipantsPanel(media_room::Room* room, bool canManage, QWidget* parent = nullptr);

    [[nodiscard]] ParticipantsPanelState* state() const { return state_; }

    // Opens the panel; true when "Manage" closed it (the room then opens the host controls).
    static QCoro::Task<bool> open(QWidget* context, media_room::Room* room, bool canManage);

private:
    void rebuild();

    ParticipantsPanelState* state_;
    QVBoxLayout* body_;
};
