#pragma once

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
class RoomWarden;
}  // namespace backend::local
namespace media_room {
class EmbeddedRooms;
class MediaServer;
}  // namespace media_room

namespace server {

class CompanionCommands;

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
    };

    explicit BackendServer(Options options, QObject* parent = nullptr);
    ~BackendServer() override;

    // Listens on the folder's socket and writes the state file; false, with the reason, when
    // it cannot serve (a store it cannot write, a socket it cannot open).
    bool start(QString* problem);
    [[nodiscard]] int clientCount() const { return int(clients_.size()); }

signals:
    // Nobody has used the server for the idle time: it may end.
    void idle();

private:
    void onNewConnection();
    void onClosed(ClientConnection* client);
    void checkDeadlines();
    void updateIdle();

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
