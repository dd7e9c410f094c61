#include "media_room/server_admin.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QPointer>
#include <QWebSocket>

#include "base/async.h"
#include "base/errors.h"
#include "base/random.h"
#include "media_room/janus_session.h"

namespace media_room {
namespace {

using namespace std::chrono_literals;

constexpr auto kAdminRequestTimeout = 10s;

QCoro::Task<> awaitConnected(base::Promise<void> promise) {
    co_await promise;
}
QCoro::Task<QJsonObject> awaitAnswer(base::Promise<QJsonObject> promise) {
    co_return co_await promise;
}

QString idText(const QJsonValue& v) {
    return v.isString()   ? v.toString()
           : v.isDouble() ? QString::number(qint64(v.toDouble()))
                          : QString();
}

// Built outside the coroutines (GCC 12 mishandles initializer lists there).
QJsonObject adminRequest(const char* name, qint64 session = 0, qint64 handle = 0) {
    QJsonObject o;
    o.insert(QStringLiteral("janus"), QString::fromLatin1(name));
    if (session != 0) o.insert(QStringLiteral("session_id"), double(session));
    if (handle != 0) o.insert(QStringLiteral("handle_id"), double(handle));
    return o;
}

QList<qint64> idsIn(const QJsonObject& answer, const char* key) {
    QList<qint64> out;
    for (const QJsonValue& v : answer.value(QLatin1String(key)).toArray())
        out.append(qint64(v.toDouble()));
    return out;
}

}  // namespace

ServerHandle serverHandleOf(qint64 session, qint64 handle, const QJsonObject& info) {
    ServerHandle h;
    h.session = session;
    h.handle = handle;
    h.token = info.value(QLatin1String("token")).toString();
    const QJsonObject plugin = info.value(QLatin1String("plugin_specific")).toObject();
    h.room = idText(plugin.value(QLatin1String("room")));
    h.type = plugin.value(QLatin1String("type")).toString();
    if (h.type == QLatin1String("publisher")) h.id = idText(plugin.value(QLatin1String("id")));
    return h;
}

ServerAdmin::ServerAdmin(QObject* parent) : QObject(parent) {}

ServerAdmin::~ServerAdmin() {
    if (socket_) socket_->close();
}

bool ServerAdmin::isOpen() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

QCoro::Task<> ServerAdmin::open(QUrl url, QString secret) {
    if (socket_) throw base::StateError(QStringLiteral("The administration is open already."));
    QPointer<ServerAdmin> self(this);
    secret_ = std::move(secret);
    socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    base::Promise<void> connected;
    QObject::connect(socket_, &QWebSocket::connected, this,
                     [connected]() mutable { connected.resolve(); });
    QObject::connect(socket_, &QWebSocket::disconnected, this, [this, connected]() mutable {
        if (!connected.isDone())
            connected.reject(std::make_exception_ptr(base::StateError(
                QStringLiteral("Can't reach the media server's administration."))));
        auto waiting = std::exchange(pending_, {});
        for (auto& p : waiting)
            p.reject(std::make_exception_ptr(
                base::StateError(QStringLiteral("The media server's administration went away."))));
    });
    QObject::connect(socket_, &QWebSocket::textMessageReceived, this, &ServerAdmin::onText);
    QNetworkRequest req(url);
    req.setRawHeader("Sec-WebSocket-Protocol", "janus-admin-protocol");
    socket_->open(req);
    co_await base::withTimeout(awaitConnected(connected), kAdminRequestTimeout,
                               QStringLiteral("Connecting to the media server's administration"));
    if (!self) throw base::StateError(QStringLiteral("The administration was closed."));
}

QCoro::Task<QList<ServerHandle>> ServerAdmin::handles() {
    QPointer<ServerAdmin> self(this);
    QList<ServerHandle> out;
    const QJsonObject sessions = co_await request(adminRequest("list_sessions"));
    for (const qint64 session : idsIn(sessions, "sessions")) {
        if (!self) break;
        QJsonObject listed;
        try {
            listed = co_await request(adminRequest("list_handles", session));
        } catch (const base::StateError&) {
            continue;  // gone meanwhile
        }
        for (const qint64 handle : idsIn(listed, "handles")) {
            if (!self) break;
            try {
                const QJsonObject info =
                    co_await request(adminRequest("handle_info", session, handle));
                out.append(
                    serverHandleOf(session, handle, info.value(QLatin1String("info")).toObject()));
            } catch (const base::StateError&) {
                // gone meanwhile
            }
        }
    }
    co_return out;
}

QCoro::Task<QList<qint64>> ServerAdmin::sessions() {
    const QJsonObject answer = co_await request(adminRequest("list_sessions"));
    co_return idsIn(answer, "sessions");
}

QCoro::Task<QList<qint64>> ServerAdmin::handlesOf(qint64 session) {
    const QJsonObject answer = co_await request(adminRequest("list_handles", session));
    co_return idsIn(answer, "handles");
}

QCoro::Task<ServerHandle> ServerAdmin::handle(qint64 session, qint64 handle) {
    const QJsonObject info = co_await request(adminRequest("handle_info", session, handle));
    co_return serverHandleOf(session, handle, info.value(QLatin1String("info")).toObject());
}

QCoro::Task<> ServerAdmin::destroySession(qint64 session) {
    try {
        co_await request(adminRequest("destroy_session", session));
    } catch (const base::StateError&) {
        // gone already
    }
}

QCoro::Task<QJsonObject> ServerAdmin::request(QJsonObject body) {
    if (!isOpen()) throw base::StateError(QStringLiteral("Not connected to the administration."));
    const QString transaction = base::randomId(12);
    body.insert(QStringLiteral("transaction"), transaction);
    body.insert(QStringLiteral("admin_secret"), secret_);
    base::Promise<QJsonObject> answer;
    pending_.insert(transaction, answer);
    socket_->sendTextMessage(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    const QJsonObject reply = co_await base::withTimeout(
        awaitAnswer(answer), kAdminRequestTimeout, QStringLiteral("The administration's answer"));
    if (reply.value(QLatin1String("janus")).toString() != QLatin1String("success"))
        throw base::StateError(janusErrorText(reply));
    co_return reply;
}

void ServerAdmin::onText(const QString& text) {
    const QJsonObject msg = QJsonDocument::fromJson(text.toUtf8()).object();
    const auto it = pending_.find(msg.value(QLatin1String("transaction")).toString());
    if (it == pending_.end()) return;
    base::Promise<QJsonObject> answer = *it;
    pending_.erase(it);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [answer, msg]() mutable { answer.resolve(msg); },
        Qt::QueuedConnection);
}

}  // namespace media_room
