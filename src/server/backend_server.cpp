/*
 * Serves one backend folder to local clients over a socket. start() opens the backend, sets up the
 * rooms if wanted, writes the companion key, and only then listens and publishes its state. The
 * connections share one ServerContext, through which they reach the warden, the companion commands
 * and reclaimRooms(). When a client drops, its rooms wait in departed_ for a grace period, and the
 * same instance with the same uid can take them back. The folder's ServerLock must be held before
 * start(), which removes whatever socket file it finds.
 */
#include "server/backend_server.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include "backend/local/engine.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_functions.h"
#include "backend/local/local_storage.h"
#include "backend/local/room_warden.h"
#include "backend/wire/protocol.h"
#include "backend/wire/server_place.h"
#include "base/log.h"
#include "base/private_files.h"
#include "base/random.h"
#include "media_room/call_token.h"
#include "media_room/media_server.h"
#include "media_room/service/embedded_rooms.h"
#include "server/companion_commands.h"
#include "server/connection_rooms.h"

namespace server {
namespace {

// Pieces of uploads that their clients never came back to finish.
void removeStaleIncoming(const QString& folder) {
    // Age counts from the last write, so an upload that still receives data stays: at noon on the
    // 5th, only pieces untouched since before noon on the 4th go. Hidden files have to be asked
    // for, as QDir leaves them out by default.
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addDays(-1);
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (file.lastModified() < cutoff) QFile::remove(file.filePath());
    }
}

// Each start makes a new key, so one read during an earlier run no longer matches. The old file is
// removed so that its permissions do not carry over, and access is narrowed before the key is
// written. An empty result means the file could not be opened, and start() then fails.
QString writeCompanionKey(const QString& file) {
    const QString key = base::randomId(48);
    QFile f(file);
    f.remove();
    if (!f.open(QIODevice::WriteOnly)) return QString();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(key.toLatin1());
    return key;
}

}  // namespace

ServerLock::ServerLock(const QString& lockFile) {
    base::private_files::makeFolder(QFileInfo(lockFile).absolutePath());
    // Without O_CLOEXEC a program started by the server would inherit the descriptor and could
    // hold the lock after the server has ended.
    fd_ = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    // LOCK_NB makes a second server fail at once instead of waiting. The kernel drops the lock
    // when its holder dies, so a crash leaves none behind, and fd_ at -1 means the lock is not
    // held.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

ServerLock::~ServerLock() {
    // Closing releases the lock, but the file stays: deleting it would let one process lock a new
    // file while another still holds the old one.
    if (fd_ >= 0) ::close(fd_);
}

BackendServer::BackendServer(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    deadlines_.setInterval(1000);
    connect(&deadlines_, &QTimer::timeout, this, [this] { checkDeadlines(); });
    idle_.setSingleShot(true);
    idle_.setInterval(int(options_.idleExit.count()));
    connect(&idle_, &QTimer::timeout, this, [this] {
        if (clients_.isEmpty()) emit idle();
    });
    // A folder removed under the server leaves it nothing to serve.
    folderWatch_.setInterval(2000);
    // This emits idle() even with clients connected, and again every two seconds while the folder
    // is missing, so the receiver must cope with repeats.
    connect(&folderWatch_, &QTimer::timeout, this, [this] {
        if (!QFileInfo::exists(options_.backendFolder)) {
            base::log(QStringLiteral("[server] the backend folder is gone; ending"));
            emit idle();
        }
    });
}

// The listener closes first so that no client joins during the teardown. The clients go while the
// warden and this object still stand, because their shared context refers to both.
BackendServer::~BackendServer() {
    listener_.close();
    departed_.clear();
    for (ClientConnection* c : std::as_const(clients_)) delete c;
    clients_.clear();
    if (warden_) warden_->stop();
}

// On failure, problem receives the reason; it is written without a null test, so it must point to
// a string. Steps already done are not undone here: a started warden, for instance, runs until the
// destructor stops it.
bool BackendServer::start(QString* problem) {
    const backend::wire::ServerPlace place(options_.backendFolder);
    backend::local::LocalBackend::Options houseOptions;
    house_ = std::make_unique<backend::local::LocalBackend>(place.backendFolder(), houseOptions);
    if (const QString why = house_->engine().writeProblem(); !why.isEmpty()) {
        *problem = why;
        return false;
    }
    context_ = std::make_shared<ServerContext>();
    context_->backendFolder = place.backendFolder();
    context_->store = house_->sharedEngine();
    context_->readKey = base::randomBytes(32);
    removeStaleIncoming(house_->localStorage().incomingFolder());

    if (options_.rooms) {
        // A control passed in the options is used as it is, and media_ and rooms_ then stay null.
        std::shared_ptr<backend::local::RoomControl> control = options_.roomControl;
        if (!control) {
            const QString mediaFolder = place.backendFolder() + QStringLiteral("/media-server");
            media_ = std::make_shared<media_room::MediaServer>(mediaFolder);
            // The backend vouches for who is who in a room with its own key, kept in its folder.
            rooms_ = std::make_shared<media_room::EmbeddedRooms>(
                media_, mediaFolder,
                media_room::RoomIdentitySigner::openOrCreate(place.backendFolder()),
                options_.recordingsFolder);
            control = rooms_;
        }
        warden_ = std::make_shared<backend::local::RoomWarden>(house_->sharedEngine(), control);
        warden_->installOn(house_->localFunctions());
        warden_->start();
        context_->warden = warden_;
        // The callback holds a bare pointer to this server, so it must not be called once the
        // server is gone.
        context_->reclaimRooms = [this](const QString& instance, const QString& uid) {
            return reclaimRooms(instance, uid);
        };
    }
    // With rooms switched off, the warden passed here is null. The callback below shares ownership
    // of the commands, so they live as long as the context does.
    companion_ = std::make_shared<CompanionCommands>(place.backendFolder(), warden_);
    context_->companion = [companion = companion_](QStringList args) {
        return companion->run(std::move(args));
    };
    base::private_files::makeFolder(place.folder());
    context_->companionKey = writeCompanionKey(place.companionKeyFile());
    if (context_->companionKey.isEmpty()) {
        *problem =
            QStringLiteral("The backend's server cannot write %1.").arg(place.companionKeyFile());
        return false;
    }

    const QString socket = place.socketPath();
    base::private_files::makeFolder(QFileInfo(socket).absolutePath());
    // This server holds the folder's lock: a socket file left behind is a dead server's.
    QLocalServer::removeServer(socket);
    listener_.setSocketOptions(QLocalServer::UserAccessOption);
    listener_.setMaxPendingConnections(64);
    if (!listener_.listen(socket)) {
        *problem = QStringLiteral("The backend's server cannot listen on %1: %2")
                       .arg(socket, listener_.errorString());
        return false;
    }
    QFile::setPermissions(socket, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    connect(&listener_, &QLocalServer::newConnection, this, [this] { onNewConnection(); });
    // Written only after listen() has succeeded, so a reader of the state finds a socket that
    // already accepts connections.
    place.writeState({QCoreApplication::applicationPid(), socket, backend::wire::kProtocolVersion});
    folderWatch_.start();
    // There are no clients yet, so this starts the idle countdown, and a server nobody connects to
    // also reports idle.
    updateIdle();
    return true;
}

void BackendServer::onNewConnection() {
    // Draining the queue means that no waiting socket depends on a further signal.
    while (QLocalSocket* socket = listener_.nextPendingConnection()) {
        auto* client = new ClientConnection(socket, context_);
        clients_.append(client);
        connect(client, &ClientConnection::closed, this, [this, client] { onClosed(client); });
    }
    updateIdle();
}

void BackendServer::onClosed(ClientConnection* client) {
    // A second closed signal from the same client finds nothing to remove and stops here, so its
    // rooms are handled once. The deletion below is deferred because the client may still be
    // running the code that sent the signal.
    if (!clients_.removeOne(client)) return;
    keepRoomsOf(client);
    client->deleteLater();
    updateIdle();
}

void BackendServer::keepRoomsOf(ClientConnection* client) {
    std::shared_ptr<ConnectionRooms> rooms = client->takeRooms();
    if (!rooms || !rooms->holdsAny()) return;
    const QString instance = client->instance();
    // Without an instance name nobody could claim the rooms later, so they are released now.
    if (instance.isEmpty()) {
        rooms->releaseAll();
        return;
    }
    // An earlier drop of the same instance that nobody came back for ends now.
    if (Departed earlier = departed_.take(instance); earlier.rooms) earlier.rooms->releaseAll();
    Departed& d = departed_[instance];
    d.rooms = std::move(rooms);
    // Let go after its own timeout has been delivered.
    d.grace = std::shared_ptr<QTimer>(new QTimer, [](QTimer* t) { t->deleteLater(); });
    d.grace->setSingleShot(true);
    // The name is captured by value because the client is gone long before the grace ends.
    connect(d.grace.get(), &QTimer::timeout, this, [this, instance] {
        Departed gone = departed_.take(instance);
        if (gone.rooms) gone.rooms->releaseAll();
    });
    d.grace->start(int(options_.leaveGrace.count()));
}

std::shared_ptr<ConnectionRooms> BackendServer::reclaimRooms(const QString& instance,
                                                             const QString& uid) {
    const auto it = departed_.find(instance);
    // Only the sign-in they were given to gets them back; another leaves the grace running.
    if (it == departed_.end() || uid.isEmpty() || it->rooms->uid() != uid) return nullptr;
    // Taking the rooms out before the erase hands them to the caller; the erase also drops the
    // grace timer that would have released them.
    std::shared_ptr<ConnectionRooms> rooms = std::move(it->rooms);
    departed_.erase(it);
    return rooms;
}

void BackendServer::checkDeadlines() {
    // A deadline may close a client, and onClosed() then removes it from clients_, so the loop
    // runs over a copy. The copied pointers stay valid because onClosed() defers the deletion.
    const QList<ClientConnection*> clients = clients_;
    for (ClientConnection* c : clients) c->checkDeadlines();
}

// To be called after clients_ changes: deadlines are checked while there are clients, and the idle
// countdown runs while there are none. The isActive() tests keep a repeated call from restarting a
// running timer, so the countdown is not prolonged.
void BackendServer::updateIdle() {
    if (clients_.isEmpty()) {
        deadlines_.stop();
        if (!idle_.isActive()) idle_.start();
    } else {
        idle_.stop();
        if (!deadlines_.isActive()) deadlines_.start();
    }
}

}  // namespace server
