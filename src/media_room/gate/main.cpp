// The gate in front of the embedded media server: participants reach the server's WebSocket
// API only through it, and it judges every request of theirs (gate_judge.h): it alone holds the
// server's token secret, so a participant's token opens nothing on the server itself, and it
// gives every handle its feed id and display from the admission its connection was opened
// with. It runs beside the server under the server's keeper, on loopback only. With the
// backend's folder it also keeps the one watch on every open room of that backend on the server
// (server_watch.h): no instance of the program watches a room itself.
//
//   zelqo-media-gate --listen <port> --server ws://127.0.0.1:<port> --secret <file>
//                    [--backend <backend folder> --media <server folder>]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <cstdio>
#include <memory>

#include "backend/local/engine.h"
#include "base/errors.h"
#include "base/log.h"
#include "media_room/call_token.h"
#include "media_room/gate/gate_judge.h"
#include "media_room/gate/gate_reader.h"
#include "media_room/media_server.h"
#include "media_room/service/server_watch.h"

namespace {

const QByteArray kProtocol = "janus-protocol";

// One participant's connection and the gate's own to the server, ended together. What the
// participant sends is held only up to the gate's limit, and only while the server's side opens.
void relay(QWebSocket* client, const QUrl& server, const QByteArray& secret) {
    client->setMaxAllowedIncomingMessageSize(quint64(media_room::kMaxGateRequestBytes));
    client->setMaxAllowedIncomingFrameSize(quint64(media_room::kMaxGateRequestBytes));
    auto* upstream = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, client);
    auto judge = std::make_shared<media_room::GateJudge>(secret);
    auto early = std::make_shared<QList<QByteArray>>();
    QObject::connect(upstream, &QWebSocket::connected, client, [upstream, early] {
        for (const QByteArray& m : std::as_const(*early))
            upstream->sendTextMessage(QString::fromUtf8(m));
        early->clear();
    });
    QObject::connect(client, &QWebSocket::textMessageReceived, client,
                     [client, upstream, early, judge](const QString& text) {
                         const media_room::GateJudge::Verdict verdict = judge->judge(text.toUtf8());
                         if (!verdict.forward) {
                             client->sendTextMessage(QString::fromUtf8(
                                 QJsonDocument(verdict.answer).toJson(QJsonDocument::Compact)));
                             return;
                         }
                         if (upstream->state() == QAbstractSocket::ConnectedState)
                             upstream->sendTextMessage(QString::fromUtf8(*verdict.forward));
                         else if (early->size() < 16)
                             early->append(*verdict.forward);
                         else
                             client->close(QWebSocketProtocol::CloseCodeTooMuchData);
                     });
    // Binary frames are no request of the server's API.
    QObject::connect(client, &QWebSocket::binaryMessageReceived, client,
                     [client](const QByteArray&) {
                         client->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported);
                     });
    QObject::connect(upstream, &QWebSocket::textMessageReceived, client,
                     [client, judge](const QString& text) {
                         judge->heard(text.toUtf8());
                         client->sendTextMessage(text);
                     });
    QObject::connect(upstream, &QWebSocket::disconnected, client, [client] { client->close(); });
    QObject::connect(client, &QWebSocket::disconnected, client, [client, upstream] {
        upstream->close();
        client->deleteLater();
    });
    QNetworkRequest request(server);
    request.setRawHeader("Sec-WebSocket-Protocol", kProtocol);
    upstream->open(request);
}

QByteArray readSecret(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().trimmed();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("listen"), QStringLiteral("Port."), QStringLiteral("port")});
    parser.addOption(
        {QStringLiteral("server"), QStringLiteral("Server URL."), QStringLiteral("url")});
    parser.addOption({QStringLiteral("secret"),
                      QStringLiteral("File of the server's token secret."),
                      QStringLiteral("file")});
    parser.addOption(
        {QStringLiteral("backend"), QStringLiteral("Backend folder."), QStringLiteral("folder")});
    parser.addOption(
        {QStringLiteral("media"), QStringLiteral("Server folder."), QStringLiteral("folder")});
    parser.process(app);
    const QUrl server(parser.value(QStringLiteral("server")));
    const QByteArray secret = readSecret(parser.value(QStringLiteral("secret")));
    if (secret.isEmpty()) {
        std::fprintf(stderr, "zelqo-media-gate: no token secret\n");
        return 1;
    }
    QWebSocketServer gate(QStringLiteral("zelqo"), QWebSocketServer::NonSecureMode);
    gate.setSupportedSubprotocols({QString::fromLatin1(kProtocol)});
    if (!gate.listen(QHostAddress::LocalHost,
                     quint16(parser.value(QStringLiteral("listen")).toInt()))) {
        std::fprintf(stderr, "zelqo-media-gate: cannot listen: %s\n",
                     gate.errorString().toUtf8().constData());
        return 1;
    }
    QObject::connect(&gate, &QWebSocketServer::newConnection, &gate, [&gate, server, secret] {
        while (QWebSocket* client = gate.nextPendingConnection()) relay(client, server, secret);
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
