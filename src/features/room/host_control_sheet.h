#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <optional>

#include "features/room/host_control_state.h"

class QVBoxLayout;

namespace media_room {
class Room;
}

// The host control sheet over the room: room actions, raised hands and one row per person in
// the room with a microphone button and a menu. Shown to the host and the co-hosts.
class HostControlSheet final : public QWidget {
    Q_OBJECT
public:
    HostControlSheet(QString meetingId, media_room::Room* room, QString openerRole,
                     QWidget* parent = nullptr);

    [[nodiscard]] HostControlState* state() const { return state_; }

    // Opens the sheet; true when the meeting was ended for everyone from it.
    static QCoro::Task<bool> open(QWidget* context, QString meetingId, media_room::Room* room,
                                  QString openerRole);

private:
    void rebuild();
    static QCoro::Task<> askEndForAll(QPointer<HostControlSheet> self);

    // What the sheet shows. It is laid out anew only when that changes: the room changes
    // often (who speaks), and a button made anew between its press and release loses the click.
    struct Shown final {
        std::optional<QString> mode;
        QList<HostControlState::RoomButton> buttons;
        QList<HostControlState::RaisedHand> hands;
        QString heading;
        bool alone = false;
        QList<HostControlState::Row> rows;
        bool busy = false;
        bool operator==(const Shown&) const = default;
    };

    HostControlState* state_;
    QVBoxLayout* body_;
    std::optional<Shown> shown_;
};
