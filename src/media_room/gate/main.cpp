// The gate in front of the embedded media server: participants reach the server's WebSocket
// API only through it, and it answers itself what they may not ask (gate_rules.h). It runs
// beside the server under the server's keeper, on loopback only. With the backend's folder it
// also keeps the one watch on every open room of that backend on the server (server_watch.h):
// no instance of the program watches a room itself.
//
//   zelqo-media-gate --listen <port> --server ws://127.0.0.1:<port>
//                    [--backend <backend folder> --media <server folder>]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <cstdio>

#include "backend/local/engine.h"
#include "base/errors.h"
#include "base/log.h"
#include "media_room/call_token.h"
#include "media_room/gate/gate_rules.h"
#include "media_room/media_server.h"
#include "media_room/service/server_watch.h"

namespace {

const QByteArray kProtocol = "janus-protocol";

// One participant's connection and the gate's own to the server, ended together.
void relay(QWebSocket* client, const QUrl& server) {
    auto* upstream = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, client);
    auto* early = new QStringList;  // what the client sent before the server answered
    QObject::connect(client, &QObject::destroyed, [early] { delete early; });
    QObject::connect(upstream, &QWebSocket::connected, client, [upstream, early] {
        for (const QString& m : std::as_const(*early)) upstream->sendTextMessage(m);
        early->clear();
    });
    QObject::connect(
        client, &QWebSocket::textMessageReceived, client,
        [client, upstream, early](const QString& text) {
            const QJsonObject request = QJsonDocument::fromJson(text.toUtf8()).object();
            if (const auto refusal = media_room::gateRefusalOf(request)) {
                client->sendTextMessage(
                    QString::fromUtf8(QJsonDocument(*refusal).toJson(QJsonDocument::Compact)));
                return;
            }
            if (upstream->state() == QAbstractSocket::ConnectedState)
                upstream->sendTextMessage(text);
            else
                early->append(text);
        });
    QObject::connect(upstream, &QWebSocket::textMessageReceived, client,
                     [client](const QString& text) { client->sendTextMessage(text); });
    QObject::connect(upstream, &QWebSocket::disconnected, client, [client] { client->close(); });
    QObject::connect(client, &QWebSocket::disconnected, client, [client, upstream] {
        upstream->close();
        client->deleteLater();
    });
    QNetworkRequest request(server);
    request.setRawHeader("Sec-WebSocket-Protocol", kProtocol);
    upstream->open(request);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("listen"), QStringLiteral("Port."), QStringLiteral("port")});
    parser.addOption(
        {QStringLiteral("server"), QStringLiteral("Server URL."), QStringLiteral("url")});
    parser.addOption(
        {QStringLiteral("backend"), QStringLiteral("Backend folder."), QStringLiteral("folder")});
    parser.addOption(
        {QStringLiteral("media"), QStringLiteral("Server folder."), QStringLiteral("folder")});
    parser.process(app);
    const QUrl server(parser.value(QStringLiteral("server")));
    QWebSocketServer gate(QStringLiteral("zelqo"), QWebSocketServer::NonSecureMode);
    gate.setSupportedSubprotocols({QString::fromLatin1(kProtocol)});
    if (!gate.listen(QHostAddress::LocalHost,
                     quint16(parser.value(QStringLiteral("listen")).toInt()))) {
        std::fprintf(stderr, "zelqo-media-gate: cannot listen: %s\n",
                     gate.errorString().toUtf8().constData());
        return 1;
    }
    QObject::connect(&gate, &QWebSocketServer::newConnection, &gate, [&gate, server] {
        while (QWebSocket* client = gate.nextPendingConnection()) relay(client, server);
    });
    // The one watch on the open rooms of the backend, on the server once it is up (and again
    // after its rooms could not be looked into yet).
    std::unique_ptr<media_room::ServerWatch> watch;
    const QString backendFolder = parser.value(QStringLiteral("backend"));
    const QString mediaFolder = parser.value(QStringLiteral("media"));
    if (!backendFolder.isEmpty() && !mediaFolder.isEmpty()) {
        try {
            watch = std::make_unique<media_room::ServerWatch>(
                backend::local::Engine::open(backendFolder),
                std::make_shared<media_room::MediaServer>(mediaFolder), mediaFolder,
                media_room::RoomIdentitySigner::openOrCreate(backendFolder));
            watch->start();
        } catch (const std::exception& e) {
            base::log(QStringLiteral("zelqo-media-gate: no watch on the rooms: ") +
                      base::errorText(e));
        }
    }
    const int code = app.exec();
    watch.reset();
    return code;
}
