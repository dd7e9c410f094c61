#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include "backend/value.h"

namespace backend {
class Backend;
}

// The thin client of the backend's meeting-control functions: host actions in a running
// meeting and entry by passcode. Callers see the effects through the live meeting and
// participant streams; failures (the function's code and message) reach them unchanged.
class MeetingControlService final {
public:
    MeetingControlService();
    [[nodiscard]] static MeetingControlService& instance();

    QCoro::Task<backend::Fields> endForAll(QString meetingId);
    // Takes my participant row away as I leave the room, so that nobody counts me as present.
    QCoro::Task<backend::Fields> leave(QString meetingId);
    QCoro::Task<backend::Fields> raiseHand(QString meetingId, bool raised);
    QCoro::Task<backend::Fields> lowerHandOf(QString meetingId, QString identity);
    QCoro::Task<backend::Fields> removeParticipant(QString meetingId, QString identity,
                                                   bool block = false);
    // Roles: "speaker" or "cohost".
    QCoro::Task<backend::Fields> promote(QString meetingId, QString identity,
                                         QString role = QStringLiteral("speaker"));
    QCoro::Task<backend::Fields> demote(QString meetingId, QString identity);
    QCoro::Task<backend::Fields> muteParticipant(QString meetingId, QString identity, bool muted);
    QCoro::Task<backend::Fields> muteAll(QString meetingId);
    QCoro::Task<backend::Fields> lock(QString meetingId, bool locked);
    QCoro::Task<backend::Fields> startRecording(QString meetingId);
    QCoro::Task<backend::Fields> stopRecording(QString meetingId);
    QCoro::Task<backend::Fields> joinWithPasscode(QString meetingId, QString passcode);

private:
    QCoro::Task<backend::Fields> call(QString name, backend::Fields arguments);

    backend::Backend& backend_;
};
