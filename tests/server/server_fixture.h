/*
 * Runs a real backend server inside the test process on a temporary folder and gives tests two
 * ways to reach it: clients built on the ordinary client code, and a raw socket that sends
 * whatever bytes a test builds. Both find the server through its folder, so it must have started
 * before a client is opened. The raw side gathers every message it reads into one list, and its
 * replies, its goodbye and its waits are all looked up there or in the socket's state.
 */
#pragma once

#include <gtest/gtest.h>

#include <QCborMap>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <memory>

#include "backend/remote/remote_backend.h"
#include "backend/wire/frames.h"
#include "backend/wire/protocol.h"
#include "backend/wire/server_place.h"
#include "base/environment.h"
#include "server/backend_server.h"
#include "testing/wait.h"

namespace server_testing {

// A backend server in this process on a fresh folder, and the clients a test opens to it
// (each its own connection, as another program would be).
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override { startServer(); }

    // A test may call this again after stopServer(): the folder belongs to the fixture, so the new
    // server finds what the last one stored.
    void startServer() {
        server::BackendServer::Options options;
        options.backendFolder = folder();
        options.rooms = false;
        // An hour, far longer than a test takes, so the server does not end for want of clients.
        options.idleExit = base::Millis(3'600'000);
        server_ = std::make_unique<server::BackendServer>(options);
        QString problem;
        ASSERT_TRUE(server_->start(&problem)) << problem.toStdString();
    }
    // The folder stays; server() must not be used until startServer() has run again.
    void stopServer() { server_.reset(); }

    // A program's client, keeping its sign-in in its own session file.
    std::unique_ptr<backend::remote::RemoteBackend> member(const QString& name) {
        backend::remote::ServerLink::Options options;
        options.backendFolder = folder();
        // The same name gives the same file, so two clients keep separate sign-ins only under
        // different names.
        options.sessionFile = dir_.filePath(QStringLiteral("sessions/") + name);
        // The server runs in this process: a client never starts another.
        options.serverProgram = QStringLiteral("/nonexistent/zelqo-server");
        options.openTimeoutMs = 5000;
        auto client = std::make_unique<backend::remote::RemoteBackend>(options);
        testing_support::await(client->open());
        return client;
    }
    // The companion's client, which acts as the backend itself.
    std::unique_ptr<backend::remote::RemoteBackend> companion() {
        backend::remote::ServerLink::Options options;
        options.backendFolder = folder();
        options.companion = true;
        options.serverProgram = QStringLiteral("/nonexistent/zelqo-server");
        auto client = std::make_unique<backend::remote::RemoteBackend>(options);
        testing_support::await(client->open());
        return client;
    }

    [[nodiscard]] QString folder() const { return dir_.path(); }
    [[nodiscard]] QString socketPath() const {
        return backend::wire::ServerPlace(folder()).socketPath();
    }
    // Empty when the file cannot be opened, and hello() then leaves the key out.
    [[nodiscard]] QString companionKey() const {
        QFile f(backend::wire::ServerPlace(folder()).companionKeyFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    [[nodiscard]] server::BackendServer& server() { return *server_; }

    // Members are destroyed in reverse order: the server stops first, then its folder is removed.
    base::Environment env_;
    QTemporaryDir dir_;
    std::unique_ptr<server::BackendServer> server_;
};

// A client that speaks the protocol by hand, to send what no honest client would.
class RawClient {
public:
    // Blocks up to three seconds. A failed connection does not throw; connected() tells.
    explicit RawClient(const QString& socket) {
        socket_.connectToServer(socket);
        connected_ = socket_.waitForConnected(3000);
        QObject::connect(&socket_, &QLocalSocket::readyRead, [this] {
            // One signal can bring part of a frame or several: the reader keeps the rest, and the
            // loop takes every whole message.
            reader_.append(socket_.readAll());
            while (auto m = reader_.next()) received_.append(m->toMap());
        });
    }
    // The constructor's outcome, still true after the server hangs up; closed() gives the present
    // state.
    [[nodiscard]] bool connected() const { return connected_; }

    void sendRaw(const QByteArray& bytes) {
        socket_.write(bytes);
        socket_.flush();
    }
    void send(const QCborMap& message) { sendRaw(backend::wire::frame(message)); }
    // Returns without waiting for an answer.
    void hello(const QString& companionKey = QString()) {
        QCborMap m{{QStringLiteral("op"), backend::wire::op::kHello},
                   {QStringLiteral("v"), backend::wire::kProtocolVersion},
                   {QStringLiteral("instance"), QStringLiteral("raw")}};
        if (!companionKey.isEmpty()) m.insert(QStringLiteral("companion"), companionKey);
        send(m);
    }
    // The reply to request `id` (its "ok" or "err"), waiting for it.
    QCborMap ask(QLatin1String op, QCborMap fields) {
        const qint64 id = nextId_++;
        fields.insert(QStringLiteral("op"), op);
        // Replaces any "id" the caller put in the fields.
        fields.insert(QStringLiteral("id"), id);
        send(fields);
        // Stays empty if the connection closes or the wait runs out first.
        QCborMap reply;
        testing_support::waitUntil([&] {
            for (const QCborMap& m : std::as_const(received_)) {
                if (m.value(QStringLiteral("ev")).toString() == backend::wire::ev::kReply &&
                    m.value(QStringLiteral("id")).toInteger() == id) {
                    reply = m;
                    return true;
                }
            }
            // Checked after the search, so a reply that came just before the close is still
            // returned.
            return closed();
        });
        return reply;
    }
    [[nodiscard]] bool closed() const { return socket_.state() == QLocalSocket::UnconnectedState; }
    bool waitClosed(int ms = 5000) {
        return testing_support::waitUntil([this] { return closed(); }, ms);
    }
    // The reason the server gave when it closed this connection.
    [[nodiscard]] QString bye() const {
        // Empty also when the connection ended without a goodbye.
        for (const QCborMap& m : received_) {
            if (m.value(QStringLiteral("ev")).toString() == backend::wire::ev::kBye)
                return m.value(QStringLiteral("why")).toString();
        }
        return QString();
    }
    [[nodiscard]] const QList<QCborMap>& received() const { return received_; }

private:
    QLocalSocket socket_;
    backend::wire::FrameReader reader_{backend::wire::kMaxServerFrame};
    QList<QCborMap> received_;
    bool connected_ = false;
    // Starts at 1 because toInteger() gives 0 for a missing id, which then matches no request.
    qint64 nextId_ = 1;
};

}  // namespace server_testing
