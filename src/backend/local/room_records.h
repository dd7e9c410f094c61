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

// The stand-in's own records of its media rooms, which no client reads: callRooms/{room} holds
// the room's secret (made on first use) and whether people may be in it ("open"), and
// callRooms/{room}/admissions/{feed} one admission ("uid", "serverTokens", "expiresAt").
namespace room_records {

[[nodiscard]] QString roomPath(const QString& room);
[[nodiscard]] QString admissionPath(const QString& room, const QString& feed);

struct Admission final {
    QString feed;
    QString uid;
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
