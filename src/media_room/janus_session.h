#pragma once

#include <qcoro/qcorotask.h>

#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <memory>

#include "base/errors.h"
#include "base/timer.h"
#include "media_room/room_answers.h"

namespace media_room {

class JanusTransport;

// One session of the media server's WebSocket API (over its transport): the session's
// requests, the keep-alive, and the events the server pushes for each plugin handle.
// Owned by the room (or the room admin) that opened it.
class JanusSession final : public QObject {
    Q_OBJECT

public:
    explicit JanusSession(QObject* parent = nullptr);
    ~JanusSession() override;

    // Connects and creates the session; fails with the server's reason.
    QCoro::Task<> open(QUrl url, QString token);
    // A new handle on the video room plugin.
    QCoro::Task<qint64> attach();
    // A plugin request; answers with the plugin's reply (its "plugindata.data", and "jsep"
    // when the reply carries one). A plugin error fails with its text.
    QCoro::Task<QJsonObject> message(qint64 handle, QJsonObject body, QJsonObject jsep = {});
    void trickle(qint64 handle, const QJsonObject& candidate);
    // A plugin request whose answer nobody waits for.
    void post(qint64 handle, const QJsonObject& body);
    void detach(qint64 handle);
    // Destroys the session on the server and closes the connection; safe to call twice.
    void close();
    // The server token that every later request carries (a renewed one).
    void setToken(QString token) { token_ = std::move(token); }

    [[nodiscard]] bool isOpen() const { return sessionId_ != 0; }

signals:
    // A pushed message for a handle: plugin events, "trickle", "webrtcup", "hangup", "media".
    void handleEvent(qint64 handle, const QJsonObject& message);
    // The connection ended without close().
    void lost(const QString& reason);

private:
    QCoro::Task<QJsonObject> request(QJsonObject body);
    void send(QJsonObject body);
    [[nodiscard]] QJsonObject stamped(QJsonObject body) const;
    void onPushed(const QJsonObject& message);
    void onDisconnected();

    JanusTransport* transport_;
    base::Timer keepAlive_;
    QString token_;
    qint64 sessionId_ = 0;
    bool closing_ = false;
};

// The server refused or failed a request.
QString janusErrorText(const QJsonObject& reply);

}  // namespace media_room
