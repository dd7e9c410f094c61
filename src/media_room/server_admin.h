#pragma once

#include <qcoro/qcorotask.h>

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace media_room {

class JanusTransport;

// One handle of the media server as its administration reports it: the session it lives in,
// the server token it was opened with, and what it is in a video room.
struct ServerHandle final {
    qint64 session = 0;
    qint64 handle = 0;
    QString token;
    QString room;
    QString type;  // "publisher" or "subscriber"
    QString id;    // a publisher's participant id
};

// The media server's administration over its own WebSocket, with its secret: the stand-in's
// view of every session and handle and its power to end them. Owned by whoever opened it.
class ServerAdmin final : public QObject {
    Q_OBJECT

public:
    explicit ServerAdmin(QObject* parent = nullptr);
    ~ServerAdmin() override;

    QCoro::Task<> open(QUrl url, QString secret);
    [[nodiscard]] bool isOpen() const;

    // Every handle on the server (those on the video room plugin with their room).
    QCoro::Task<QList<ServerHandle>> handles();
    // The same piece by piece, one request each: the sessions on the server, the handles of
    // one session, and one handle's description. Fail when the session or handle is gone.
    QCoro::Task<QList<qint64>> sessions();
    QCoro::Task<QList<qint64>> handlesOf(qint64 session);
    QCoro::Task<ServerHandle> handle(qint64 session, qint64 handle);
    // The session goes with every handle in it, as if its owner had destroyed it.
    QCoro::Task<> destroySession(qint64 session);

private:
    QCoro::Task<QJsonObject> request(QJsonObject body);

    JanusTransport* transport_;
    QString secret_;
};

// A handle's description as the administration answers "handle_info" (`info`).
[[nodiscard]] ServerHandle serverHandleOf(qint64 session, qint64 handle, const QJsonObject& info);

}  // namespace media_room
