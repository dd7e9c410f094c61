#include "media_room/janus_session.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QPointer>
#include <QWebSocket>

#include "base/async.h"
#include "base/errors.h"
#include "base/random.h"

namespace media_room {
namespace {

using namespace std::chrono_literals;

constexpr auto kRequestTimeout = 15s;
// The server ends a session after 60 s without a request.
constexpr auto kKeepAliveInterval = 20s;

QString kind(const QJsonObject& o) {
    return o.value(QLatin1String("janus")).toString();
}

QCoro::Task<> awaitVoid(base::Promise<void> promise) {
    co_await promise;
}
QCoro::Task<QJsonObject> awaitReply(base::Promise<QJsonObject> promise) {
    co_return co_await promise;
}

void requireAlive(const QPointer<JanusSession>& self) {
    if (!self) throw base::StateError(QStringLiteral("The media session was closed."));
}

}  // namespace

QString janusErrorText(const QJsonObject& reply) {
    QJsonObject error = reply.value(QLatin1String("error")).toObject();
    QString reason = error.value(QLatin1String("reason")).toString();
    if (reason.isEmpty()) reason = reply.value(QLatin1String("error")).toString();
    return reason.isEmpty() ? QStringLiteral("The media server refused the request.") : reason;
}

JanusSession::JanusSession(QObject* parent) : QObject(parent) {
    keepAlive_.setInterval(kKeepAliveInterval);
    QObject::connect(&keepAlive_, &QTimer::timeout, this, [this] {
        send({{QStringLiteral("janus"), QStringLiteral("keepalive")}});
    });
}

JanusSession::~JanusSession() {
    close();
}

QCoro::Task<> JanusSession::open(QUrl url, QString token) {
    if (socket_) throw base::StateError(QStringLiteral("The media session is already open."));
    QPointer<JanusSession> self(this);
    token_ = std::move(token);
    socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    base::Promise<void> connected;
    QObject::connect(socket_, &QWebSocket::connected, this,
                     [connected]() mutable { connected.resolve(); });
    QObject::connect(socket_, &QWebSocket::disconnected, this, [this, connected]() mutable {
        const QString reason = QStringLiteral("The media server closed the connection.");
        if (!connected.isDone()) {
            QString why = socket_ ? socket_->errorString() : QString();
            connected.reject(std::make_exception_ptr(
                base::StateError(QStringLiteral("Can't reach the media server") +
                                 (why.isEmpty() ? QString() : QStringLiteral(": ") + why))));
        }
        const bool wasOpen = sessionId_ != 0 && !closing_;
        sessionId_ = 0;
        keepAlive_.stop();
        failAll(reason);
        if (wasOpen) emit lost(reason);
    });
    QObject::connect(socket_, &QWebSocket::textMessageReceived, this, &JanusSession::onText);
    QNetworkRequest req(url);
    req.setRawHeader("Sec-WebSocket-Protocol", "janus-protocol");
    socket_->open(req);
    co_await base::withTimeout(awaitVoid(connected), kRequestTimeout,
                               QStringLiteral("Connecting to the media server"));
    requireAlive(self);
    QJsonObject create;
    create.insert(QStringLiteral("janus"), QStringLiteral("create"));
    const QJsonObject reply = co_await request(create);
    requireAlive(self);
    sessionId_ = static_cast<qint64>(
        reply.value(QLatin1String("data")).toObject().value(QLatin1String("id")).toDouble());
    if (sessionId_ == 0)
        throw base::StateError(QStringLiteral("The media server did not open a session."));
    keepAlive_.start();
}

QCoro::Task<qint64> JanusSession::attach() {
    QPointer<JanusSession> self(this);
    QJsonObject attach;
    attach.insert(QStringLiteral("janus"), QStringLiteral("attach"));
    attach.insert(QStringLiteral("plugin"), QStringLiteral("janus.plugin.videoroom"));
    const QJsonObject reply = co_await request(attach);
    requireAlive(self);
    co_return static_cast<qint64>(
        reply.value(QLatin1String("data")).toObject().value(QLatin1String("id")).toDouble());
}

QCoro::Task<QJsonObject> JanusSession::message(qint64 handle, QJsonObject body, QJsonObject jsep) {
    QJsonObject msg;
    msg.insert(QStringLiteral("janus"), QStringLiteral("message"));
    msg.insert(QStringLiteral("handle_id"), double(handle));
    msg.insert(QStringLiteral("body"), body);
    if (!jsep.isEmpty()) msg.insert(QStringLiteral("jsep"), jsep);
    const QJsonObject reply = co_await request(std::move(msg));
    QJsonObject data =
        reply.value(QLatin1String("plugindata")).toObject().value(QLatin1String("data")).toObject();
    if (data.contains(QLatin1String("error"))) {
        throw JanusPluginError(data.value(QLatin1String("error")).toString(),
                               data.value(QLatin1String("error_code")).toInt());
    }
    if (reply.contains(QLatin1String("jsep")))
        data.insert(QStringLiteral("jsep"), reply.value(QLatin1String("jsep")));
    co_return data;
}

void JanusSession::trickle(qint64 handle, const QJsonObject& candidate) {
    send({{QStringLiteral("janus"), QStringLiteral("trickle")},
          {QStringLiteral("handle_id"), double(handle)},
          {QStringLiteral("candidate"), candidate}});
}

void JanusSession::post(qint64 handle, const QJsonObject& body) {
    send({{QStringLiteral("janus"), QStringLiteral("message")},
          {QStringLiteral("handle_id"), double(handle)},
          {QStringLiteral("body"), body}});
}

void JanusSession::detach(qint64 handle) {
    send({{QStringLiteral("janus"), QStringLiteral("detach")},
          {QStringLiteral("handle_id"), double(handle)}});
}

void JanusSession::close() {
    if (!socket_) return;
    closing_ = true;
    keepAlive_.stop();
    // Destroying the session makes the server tell the others at once that this one left.
    if (sessionId_ != 0) send({{QStringLiteral("janus"), QStringLiteral("destroy")}});
    sessionId_ = 0;
    socket_->flush();
    socket_->close();
    failAll(QStringLiteral("The media session was closed."));
}

QCoro::Task<QJsonObject> JanusSession::request(QJsonObject body) {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) {
        throw base::StateError(QStringLiteral("Not connected to the media server."));
    }
    const QString transaction = base::randomId(12);
    body.insert(QStringLiteral("transaction"), transaction);
    base::Promise<QJsonObject> reply;
    pending_.insert(transaction, reply);
    send(std::move(body));
    const QJsonObject answer = co_await base::withTimeout(
        awaitReply(reply), kRequestTimeout, QStringLiteral("The media server's answer"));
    if (kind(answer) == QLatin1String("error")) throw base::StateError(janusErrorText(answer));
    co_return answer;
}

void JanusSession::send(QJsonObject body) {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return;
    if (sessionId_ != 0 && !body.contains(QLatin1String("session_id")))
        body.insert(QStringLiteral("session_id"), double(sessionId_));
    if (!token_.isEmpty()) body.insert(QStringLiteral("token"), token_);
    if (!body.contains(QLatin1String("transaction")))
        body.insert(QStringLiteral("transaction"), base::randomId(12));
    socket_->sendTextMessage(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

void JanusSession::onText(const QString& text) {
    const QJsonObject msg = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = kind(msg);
    if (type == QLatin1String("ack")) return;  // an asynchronous request's answer follows
    const QString transaction = msg.value(QLatin1String("transaction")).toString();
    if (!transaction.isEmpty()) {
        auto it = pending_.find(transaction);
        if (it != pending_.end()) {
            base::Promise<QJsonObject> reply = *it;
            pending_.erase(it);
            // Resumed from the event loop: the awaiting code may close this session, which
            // must not happen inside the socket's own signal.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [reply, msg]() mutable { reply.resolve(msg); },
                Qt::QueuedConnection);
            return;
        }
    }
    if (type == QLatin1String("timeout")) {
        sessionId_ = 0;
        emit lost(QStringLiteral("The media server ended the session."));
        return;
    }
    const qint64 handle = static_cast<qint64>(msg.value(QLatin1String("sender")).toDouble());
    if (handle != 0) emit handleEvent(handle, msg);
}

void JanusSession::failAll(const QString& reason) {
    if (pending_.isEmpty()) return;
    // Resumed later, never from inside this object's own teardown.
    auto waiting = std::exchange(pending_, {});
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [waiting, reason]() mutable {
            for (auto& promise : waiting)
                promise.reject(std::make_exception_ptr(base::StateError(reason)));
        },
        Qt::QueuedConnection);
}

}  // namespace media_room
