#pragma once

#include <QHash>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

#include "base/date_time.h"
#include "server/client_connection.h"

namespace backend::local {
class LocalBackend;
class RoomControl;
class RoomWarden;
}  // namespace backend::local
namespace media_room {
class EmbeddedRooms;
class MediaServer;
}  // namespace media_room

namespace server {

class CompanionCommands;
class ConnectionRooms;

// The backend's server for one backend folder: the one process that owns the store, the
// accounts, the stored objects and every decision of the backend (its rules, functions,
// timers, the media rooms and their server), on its own clock. Programs and the companion
// are its clients over a socket only this account can open. It ends by itself a while after
// its last client has gone.
class BackendServer final : public QObject {
    Q_OBJECT

public:
    struct Options {
        QString backendFolder;
        base::Millis idleExit{60'000};
        // The media rooms and their server (off in tests of the store alone).
        bool rooms = true;
        // Where the rooms' saved recordings go.
        QString recordingsFolder;
        // The rooms' server, in place of the media server (tests).
        std::shared_ptr<backend::local::RoomControl> roomControl;
        // How long an instance whose connection dropped may come back before what it was
        // admitted to is withdrawn.
        base::Millis leaveGrace{10'000};
    };

    explicit BackendServer(Options options, QObject* parent = nullptr);
    ~BackendServer() override;

    // Listens on the folder's socket and writes the state file; false, with the reason, when
    // it cannot serve (a store it cannot write, a socket it cannot open).
    bool start(QString* problem);
    [[nodiscard]] int clientCount() const { return int(clients_.size()); }

signals:
    // Nobody has used the server for the idle time, or its folder is gone: it may end.
    void idle();

private:
    void onNewConnection();
    void onClosed(ClientConnection* client);
    void checkDeadlines();
    void updateIdle();
    // A connection gone: its admissions wait the grace for its instance, then are withdrawn.
    void keepRoomsOf(ClientConnection* client);
    [[nodiscard]] std::shared_ptr<ConnectionRooms> reclaimRooms(const QString& instance,
                                                                const QString& uid);

    Options options_;
    std::shared_ptr<ServerContext> context_;
    std::unique_ptr<backend::local::LocalBackend> house_;
    std::shared_ptr<media_room::MediaServer> media_;
    std::shared_ptr<media_room::EmbeddedRooms> rooms_;
    std::shared_ptr<backend::local::RoomWarden> warden_;
    std::shared_ptr<CompanionCommands> companion_;
    QLocalServer listener_;
    QList<ClientConnection*> clients_;
    QTimer deadlines_;
    QTimer idle_;
    QTimer folderWatch_;
    struct Departed {
        std::shared_ptr<ConnectionRooms> rooms;
        std::shared_ptr<QTimer> grace;
    };
    QHash<QString, Departed> departed_;  // by instance
};

// Holds the folder's server lock for as long as it lives: one server per backend folder.
// The lock is the kernel's, so a server killed outright leaves none behind.
class ServerLock final {
public:
    explicit ServerLock(const QString& lockFile);
    ~ServerLock();
    ServerLock(const ServerLock&) = delete;
    ServerLock& operator=(const ServerLock&) = delete;
    [[nodiscard]] bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace server
