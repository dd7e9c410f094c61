/*
 * Carries JSON messages over one WebSocket and pairs each request with its answer. request() puts
 * a promise into pending_ under a random transaction and sends the body. onText() takes that
 * promise out again when a message with the same transaction arrives, and emits any other message
 * except an acknowledgement as pushed(). Whatever ends the connection goes through failAll(),
 * which empties pending_ and rejects what was in it. open() must have finished before request()
 * can be used, since request() throws without a connected socket.
 */
#include "media_room/janus_transport.h"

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

// Turns the promise into a task that withTimeout() can await. It is taken by value, so the
// coroutine holds its own handle for as long as it is suspended.
QCoro::Task<> awaitOpened(base::Promise<void> promise) {
    co_await promise;
}
QCoro::Task<QJsonObject> awaitAnswer(base::Promise<QJsonObject> promise) {
    co_return co_await promise;
}

const QString kTransaction = QStringLiteral("transaction");

}  // namespace

JanusTransport::JanusTransport(QObject* parent) : QObject(parent) {}

// The signals are cut before the socket closes, so that no handler runs on a half-destroyed
// object. The socket itself is a child and is deleted by QObject.
JanusTransport::~JanusTransport() {
    if (socket_) {
        QObject::disconnect(socket_, nullptr, this, nullptr);
        socket_->close();
    }
    failAll(closedReason_);
}

bool JanusTransport::isConnected() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

// Works once per object: socket_ stays set after a close or a failed opening, so a second call
// throws.
QCoro::Task<> JanusTransport::open(QUrl url, QByteArray protocol, base::Millis timeout,
                                   QString unreachable, QString closedReason) {
    if (socket_) throw base::StateError(QStringLiteral("The connection is open already."));
    QPointer<JanusTransport> self(this);
    closedReason_ = std::move(closedReason);
    socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    base::Promise<void> opened;
    QObject::connect(socket_, &QWebSocket::connected, this,
                     [opened]() mutable { opened.resolve(); });
    // A disconnect before the promise is done means the opening failed, and open() then throws
    // `unreachable` followed by the socket's error, if it has one. After that the handler only
    // fails the waiting requests and reports the end.
    QObject::connect(
        socket_, &QWebSocket::disconnected, this, [this, opened, unreachable]() mutable {
            if (!opened.isDone()) {
                const QString why = socket_ ? socket_->errorString() : QString();
                opened.reject(std::make_exception_ptr(base::StateError(
                    unreachable + (why.isEmpty() ? QString() : QStringLiteral(": ") + why))));
            }
            failAll(closedReason_);
            emit disconnected();
        });
    QObject::connect(socket_, &QWebSocket::textMessageReceived, this, &JanusTransport::onText);
    QNetworkRequest req(url);
    req.setRawHeader("Sec-WebSocket-Protocol", protocol);
    socket_->open(req);
    co_await base::withTimeout(awaitOpened(opened), timeout, unreachable);
    // This object may have been deleted during the wait, so no member may be touched before this
    // check.
    if (!self) throw base::StateError(QStringLiteral("The connection was closed."));
}

QCoro::Task<QJsonObject> JanusTransport::request(QJsonObject body, base::Millis timeout,
                                                 QString what) {
    if (!isConnected())
        throw base::StateError(QStringLiteral("Not connected to the media server."));
    const QString transaction = base::randomId(12);
    body.insert(kTransaction, transaction);
    base::Promise<QJsonObject> answer;
    // Registered before sending, so that onText() finds the entry however soon the answer comes.
    pending_.insert(transaction, answer);
    send(std::move(body));
    co_return co_await base::withTimeout(awaitAnswer(answer), timeout, what);
}

void JanusTransport::send(QJsonObject body) {
    // Without a connection the message is dropped silently, which is why request() checks for
    // itself and throws.
    if (!isConnected()) return;
    if (!body.contains(kTransaction)) body.insert(kTransaction, base::randomId(12));
    socket_->sendTextMessage(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

void JanusTransport::close(const QString& reason) {
    if (!socket_) return;
    socket_->flush();
    socket_->close();
    failAll(reason);
}

void JanusTransport::onText(const QString& text) {
    const QJsonObject msg = QJsonDocument::fromJson(text.toUtf8()).object();
    // An asynchronous request's answer follows its acknowledgement.
    if (msg.value(QLatin1String("janus")).toString() == QLatin1String("ack")) return;
    // Text that is not a JSON object gives an empty message with an empty transaction. That
    // matches no request, so it is pushed.
    const auto it = pending_.find(msg.value(kTransaction).toString());
    if (it == pending_.end()) {
        emit pushed(msg);
        return;
    }
    base::Promise<QJsonObject> answer = *it;
    pending_.erase(it);
    // Resumed from the event loop: the awaiting code may close this connection, which must not
    // happen inside the socket's own signal.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [answer, msg]() mutable { answer.resolve(msg); },
        Qt::QueuedConnection);
}

void JanusTransport::failAll(const QString& reason) {
    // Callers may overlap, as close() and the later disconnected signal do: the first one takes
    // the promises, so none is rejected twice.
    if (pending_.isEmpty()) return;
    // Resumed later, never from inside this object's own teardown.
    auto waiting = std::exchange(pending_, {});
    // The lambda owns the promises and the reason and runs on the application object, so it still
    // works once this transport is gone.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [waiting, reason]() mutable {
            for (auto& promise : waiting)
                promise.reject(std::make_exception_ptr(base::StateError(reason)));
        },
        Qt::QueuedConnection);
}

}  // namespace media_room
