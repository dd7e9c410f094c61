#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

#include "backend/local/room_control.h"

namespace server {

// The room admissions one client's sign-in was given through its connection. It is that
// connection's room hook: it passes everything on to the backend's room warden and keeps the
// server tokens it admitted, less those withdrawn since (a renewal's earlier ones). When the
// client is gone for good (its program quit or was killed), what it still holds is withdrawn,
// so that a copy of its room token opens no room after it; the rooms see it leave as they see
// anyone leave.
class ConnectionRooms final : public backend::local::RoomHook,
                              public std::enable_shared_from_this<ConnectionRooms> {
public:
    explicit ConnectionRooms(std::shared_ptr<backend::local::RoomHook> warden);

    // Whose the admissions it holds are (the last one's).
    [[nodiscard]] const QString& uid() const { return uid_; }
    [[nodiscard]] bool holdsAny() const;
    // Withdraws every server token still held, room by room (failures are logged).
    void releaseAll();

    QCoro::Task<backend::local::RoomAdmission> admit(backend::local::RoomEntry entry) override;
    QCoro::Task<> withdrawTokens(QString room, QString roomSecret,
                                 QStringList serverTokens) override;
    QCoro::Task<> removeFromRoom(QString room, QString uid) override;
    QCoro::Task<> muteInRoom(QString room, QStringList uids, bool mute) override;
    QCoro::Task<> endRoom(QString room) override;
    QCoro::Task<> startRecording(QString meetingId) override;
    QCoro::Task<> stopRecording(QString meetingId) override;

private:
    struct Held {
        QString secret;
        QStringList serverTokens;
    };

    static QCoro::Task<backend::local::RoomAdmission> admitThrough(
        std::shared_ptr<ConnectionRooms> self, backend::local::RoomEntry entry);
    void forget(const QString& room, const QStringList& serverTokens);

    const std::shared_ptr<backend::local::RoomHook> warden_;
    QString uid_;
    QHash<QString, Held> held_;  // by room
};

}  // namespace server
