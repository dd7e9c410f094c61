/*
 * Runs one session of the media server's JSON protocol over a transport that carries the messages.
 * Outgoing bodies are built here, stamped with the session id and token, and sent either as a
 * request whose answer is awaited or as a plain send. Pushed messages come back through the
 * transport and leave as signals, sorted by the handle they name. A non-zero session id means the
 * session is open, and closing, a server timeout and a lost connection all reset it. A session has
 * to be opened before a handle is attached, and the other calls need that handle.
 */
#include "media_room/janus_session.h"

#include <QPointer>

#include "base/errors.h"
#include "media_room/janus_transport.h"

namespace media_room {
namespace {

using namespace std::chrono_literals;

// Bounds the connection attempt in open() as well as each awaited request.
constexpr base::Millis kRequestTimeout = 15s;
// The server ends a session after 60 s without a request.
constexpr base::Millis kKeepAliveInterval = 20s;

// A message without the field gives an empty string, which matches none of the kinds compared
// here.
QString kind(const QJsonObject& o) {
    return o.value(QLatin1String("janus")).toString();
}

// The session can be destroyed while a coroutine is suspended, so this comes after a co_await and
// before members are touched again.
void requireAlive(const QPointer<JanusSession>& self) {
    if (!self) throw base::StateError(QStringLiteral("The media session was closed."));
}

QJsonObject sessionRequest(const char* name) {
    QJsonObject o;
    o.insert(QStringLiteral("janus"), QString::fromLatin1(name));
    return o;
}

}  // namespace

// The error may be an object with a "reason" or a bare string: {"error": {"reason": "full"}} and
// {"error": "full"} both give "full". Anything else gets the general text.
QString janusErrorText(const QJsonObject& reply) {
    QJsonObject error = reply.value(QLatin1String("error")).toObject();
    QString reason = error.value(QLatin1String("reason")).toString();
    if (reason.isEmpty()) reason = reply.value(QLatin1String("error")).toString();
    return reason.isEmpty() ? QStringLiteral("The media server refused the request.") : reason;
}

JanusSession::JanusSession(QObject* parent)
    : QObject(parent), transport_(new JanusTransport(this)) {
    QObject::connect(transport_, &JanusTransport::pushed, this, &JanusSession::onPushed);
    QObject::connect(transport_, &JanusTransport::disconnected, this,
                     &JanusSession::onDisconnected);
}

// The transport is a child object, deleted only in the QObject base destructor, so close() can
// still use it here.
JanusSession::~JanusSession() {
    close();
}

QCoro::Task<> JanusSession::open(QUrl url, QString token) {
    if (transport_->isStarted())
        throw base::StateError(QStringLiteral("The media session is already open."));
    QPointer<JanusSession> self(this);
    // Stored before the first request, because "create" must already carry the token.
    token_ = std::move(token);
    co_await transport_->open(url, "janus-protocol", kRequestTimeout,
                              QStringLiteral("Can't reach the media server"),
                              QStringLiteral("The media server closed the connection."));
    requireAlive(self);
    const QJsonObject reply = co_await request(sessionRequest("create"));
    requireAlive(self);
    // Ids travel as JSON numbers, hence the double, which is exact up to 2^53. A missing id reads
    // as 0, the value that means no session.
    sessionId_ = static_cast<qint64>(
        reply.value(QLatin1String("data")).toObject().value(QLatin1String("id")).toDouble());
    if (sessionId_ == 0)
        throw base::StateError(QStringLiteral("The media server did not open a session."));
    keepAlive_.start(
        kKeepAliveInterval, [this] { send(sessionRequest("keepalive")); }, true);
}

void JanusSession::onDisconnected() {
    // Read before the id is cleared. After close() or a server timeout the id is already 0, so the
    // loss is not reported a second time.
    const bool wasOpen = sessionId_ != 0 && !closing_;
    sessionId_ = 0;
    keepAlive_.stop();
    if (wasOpen) emit lost(QStringLiteral("The media server closed the connection."));
}

QCoro::Task<qint64> JanusSession::attach() {
    QPointer<JanusSession> self(this);
    QJsonObject attach = sessionRequest("attach");
    attach.insert(QStringLiteral("plugin"), QStringLiteral("janus.plugin.videoroom"));
    const QJsonObject reply = co_await request(attach);
    requireAlive(self);
    co_return static_cast<qint64>(
        reply.value(QLatin1String("data")).toObject().value(QLatin1String("id")).toDouble());
}

QCoro::Task<QJsonObject> JanusSession::message(qint64 handle, QJsonObject body, QJsonObject jsep) {
    QJsonObject msg = sessionRequest("message");
    msg.insert(QStringLiteral("handle_id"), double(handle));
    msg.insert(QStringLiteral("body"), body);
    if (!jsep.isEmpty()) msg.insert(QStringLiteral("jsep"), jsep);
    const QJsonObject reply = co_await request(std::move(msg));
    // A plugin's refusal arrives inside a reply that succeeded at session level, so request() lets
    // it through. It becomes a JanusPluginError with its code here. Only locals are used after the
    // wait, so no liveness check is needed.
    QJsonObject data = pluginDataOf(reply);
    if (data.contains(QLatin1String("error"))) {
        throw JanusPluginError(data.value(QLatin1String("error")).toString(),
                               data.value(QLatin1String("error_code")).toInt());
    }
    // The session description sits beside the plugin data in the reply, so it is copied in to give
    // callers one object.
    if (reply.contains(QLatin1String("jsep")))
        data.insert(QStringLiteral("jsep"), reply.value(QLatin1String("jsep")));
    co_return data;
}

void JanusSession::trickle(qint64 handle, const QJsonObject& candidate) {
    QJsonObject o = sessionRequest("trickle");
    o.insert(QStringLiteral("handle_id"), double(handle));
    o.insert(QStringLiteral("candidate"), candidate);
    send(o);
}

void JanusSession::post(qint64 handle, const QJsonObject& body) {
    QJsonObject o = sessionRequest("message");
    o.insert(QStringLiteral("handle_id"), double(handle));
    o.insert(QStringLiteral("body"), body);
    send(o);
}

void JanusSession::detach(qint64 handle) {
    QJsonObject o = sessionRequest("detach");
    o.insert(QStringLiteral("handle_id"), double(handle));
    send(o);
}

void JanusSession::close() {
    if (!transport_->isStarted()) return;
    // Set before the transport closes, so that onDisconnected() takes the end as intended and
    // emits no loss.
    closing_ = true;
    keepAlive_.stop();
    // Destroying the session makes the server tell the others at once that this one left.
    if (sessionId_ != 0) send(sessionRequest("destroy"));
    sessionId_ = 0;
    transport_->close(QStringLiteral("The media session was closed."));
}

// "create" goes out without a session id because none exists yet. The token is read at each call,
// so a renewed one applies from the next message on.
QJsonObject JanusSession::stamped(QJsonObject body) const {
    if (sessionId_ != 0 && !body.contains(QLatin1String("session_id")))
        body.insert(QStringLiteral("session_id"), double(sessionId_));
    if (!token_.isEmpty()) body.insert(QStringLiteral("token"), token_);
    return body;
}

QCoro::Task<QJsonObject> JanusSession::request(QJsonObject body) {
    const QJsonObject answer = co_await transport_->request(
        stamped(std::move(body)), kRequestTimeout, QStringLiteral("The media server's answer"));
    if (kind(answer) == QLatin1String("error")) throw base::StateError(janusErrorText(answer));
    co_return answer;
}

void JanusSession::send(QJsonObject body) {
    transport_->send(stamped(std::move(body)));
}

void JanusSession::onPushed(const QJsonObject& msg) {
    if (kind(msg) == QLatin1String("timeout")) {
        // Cleared before the signal, so listeners already see the session as not open.
        sessionId_ = 0;
        emit lost(QStringLiteral("The media server ended the session."));
        return;
    }
    // A message without a sender reads as handle 0 and is dropped, since it belongs to no handle.
    const qint64 handle = static_cast<qint64>(msg.value(QLatin1String("sender")).toDouble());
    if (handle != 0) emit handleEvent(handle, msg);
}

}  // namespace media_room
