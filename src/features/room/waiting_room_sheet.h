#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>

#include "core/firestore/fs_meeting.h"

class QVBoxLayout;
class WaitingRoomState;

// The waiting room sheet: who asked to join, each with "Decline" and "Admit" (as attendee, or
// as speaker and guest).
class WaitingRoomSheet final : public QWidget {
    Q_OBJECT
public:
    WaitingRoomSheet(QString meetingId, QList<JoinRequest> known, QWidget* parent = nullptr);

    [[nodiscard]] WaitingRoomState* state() const { return state_; }

    static QCoro::Task<> open(QWidget* context, QString meetingId, QList<JoinRequest> known);

private:
    void rebuild();

    WaitingRoomState* state_;
    QVBoxLayout* body_;
};
