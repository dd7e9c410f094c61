#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include "base/date_time.h"
#include "base/promise.h"

class QWebSocket;

namespace media_room {

// The media server's WebSocket, under both its APIs (the participants' and the
// administration's): requests matched to their answers by transaction, and whatever else the
// server pushes. Those waiting when the connection goes fail with the reason given at open().
class JanusTransport final : public QObject {
    Q_OBJECT

public:
    explicit JanusTransport(QObject* parent = nullptr);
    ~JanusTransport() override;

    // Connects with the WebSocket sub-protocol `protocol`; fails with `unreachable` (and the
    // socket's reason) when the server cannot be reached within `timeout`.
    QCoro::Task<> open(QUrl url, QByteArray protocol, base::Millis timeout, QString unreachable,
                       QString closedReason);
    // A socket was opened (it may have closed since).
    [[nodiscard]] bool isStarted() const { return socket_ != nullptr; }
    [[nodiscard]] bool isConnected() const;
    // Sends `body` under a new transaction and answers the server's reply to it (not its
    // acknowledgement); fails after `timeout`, naming `what`.
    QCoro::Task<QJsonObject> request(QJsonObject body, base::Millis timeout, QString what);
    // Sends without waiting for an answer (under a transaction of its own unless it has one).
    void send(QJsonObject body);
    // Sends what is queued and closes; those waiting fail with `reason`.
    void close(const QString& reason);

signals:
    // A message that answers no request of this transport: an event or a notice.
    void pushed(const QJsonObject& message);
    // The connection ended (after close() too).
    void disconnected();

private:
    void onText(const QString& text);
    void failAll(const QString& reason);

    QWebSocket* socket_ = nullptr;
    QString closedReason_;
    QHash<QString, base::Promise<QJsonObject>> pending_;
};

}  // namespace media_room
