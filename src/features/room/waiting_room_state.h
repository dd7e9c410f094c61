#pragma once

#include <QList>
#include <QObject>

#include "base/subscription.h"
#include "core/firestore/fs_meeting.h"
#include "features/room/person_line.h"

// The waiting room: the meeting's join requests, live, oldest first; hosts admit or decline.
class WaitingRoomState final : public QObject {
    Q_OBJECT
public:
    WaitingRoomState(QString meetingId, QList<JoinRequest> known, QObject* parent = nullptr);

    [[nodiscard]] QString heading() const;
    [[nodiscard]] QList<PersonLine> lines() const;
    [[nodiscard]] static PersonLine lineFor(const JoinRequest& request);

    // Started, not awaited: the row goes when the live list no longer holds the request.
    void admit(const QString& uid, bool asGuest);
    void decline(const QString& uid);

signals:
    void changed();

private:
    const QString meetingId_;
    QList<JoinRequest> requests_;
    base::Subscription sub_;
};
