#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

class QVBoxLayout;
class HostControlState;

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

    HostControlState* state_;
    QVBoxLayout* body_;
};
