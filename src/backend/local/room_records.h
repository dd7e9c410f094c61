#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "backend/local/rules.h"

namespace backend::local {

class Engine;
class RoomControl;

// The stand-in's own records of its media rooms, which no client reads or writes:
// callRooms/{room} holds the room's secret (made on first use) and whether people may be in it
// ("open"), callRooms/{room}/admissions/{feed} one admission ("uid", "desktop", "serverTokens",
// "expiresAt"), and callRooms/{room}/holds/{uid} a host's mute of that member ("mutedAt"),
// which no leaving, rejoining or writing of the member's lifts: only the host's ask to unmute,
// or the room's end.
namespace room_records {

[[nodiscard]] QString roomPath(const QString& room);
[[nodiscard]] QString admissionPath(const QString& room, const QString& feed);
[[nodiscard]] QString holdsPath(const QString& room);
[[nodiscard]] QString holdPath(const QString& room, const QString& uid);

struct Admission final {
    QString feed;
    QString uid;
    // The desktop it was asked from (the pairing its session came from; empty for any other).
    QString desktop;
    QStringList serverTokens;
    qint64 expiresAt = 0;  // seconds since the epoch
    qint64 version = 0;
};

// The room's secret, made on first use (by whichever instance gets there first).
[[nodiscard]] QString secretOf(Engine& store, const QString& room);
// The room's secret when it has one.
[[nodiscard]] std::optional<QString> existingSecret(Engine& store, const QString& room);
[[nodiscard]] std::optional<Admission> admission(Engine& store, const QString& room,
                                                 const QString& feed);
// Whether the host's mute holds the member in the room.
[[nodiscard]] bool isHeld(Engine& store, const QString& room, const QString& uid);
// Every admission of the room, or of one member of it.
[[nodiscard]] QList<Admission> admissions(Engine& store, const QString& room,
                                          const QString& uid = {});

// Takes the admissions of `uid` (every participant's when empty) off the records and the media
// server: their tokens are withdrawn and their feeds put out. Answers how many went.
QCoro::Task<int> withdraw(Engine* store, RoomControl* rooms, QString room, QString uid);
// Everyone out and the room closed, its admissions gone.
QCoro::Task<> closeRoom(Engine* store, RoomControl* rooms, QString room);

}  // namespace room_records
}  // namespace backend::local
