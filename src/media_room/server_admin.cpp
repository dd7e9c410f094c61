/*
 * Puts questions to the media server's administration over one transport and turns its JSON
 * answers into session ids, handle ids and handle descriptions. open() has to come first: it keeps
 * the secret that request() adds to each body. Every query passes through request(), which throws
 * StateError when there is no connection or the reply is not a "success". sessions(), handlesOf()
 * and handle() let that error reach the caller, while destroySession() and the inner steps of
 * handles() absorb it.
 */
#include "media_room/server_admin.h"

#include <QJsonArray>

#include "base/errors.h"
#include "media_room/janus_session.h"
#include "media_room/janus_transport.h"

namespace media_room {
namespace {

using namespace std::chrono_literals;

constexpr base::Millis kAdminRequestTimeout = 10s;

// A room or participant id may come as a string or a number. The cast to an integer keeps all
// digits: 1234567 gives "1234567", where formatting the double by default would give
// "1.23457e+06". A missing value gives an empty string.
QString idText(const QJsonValue& v) {
    return v.isString()   ? v.toString()
           : v.isDouble() ? QString::number(qint64(v.toDouble()))
                          : QString();
}

// Built outside the coroutines (GCC 12 mishandles initializer lists there).
QJsonObject adminRequest(const char* name, qint64 session = 0, qint64 handle = 0) {
    QJsonObject o;
    o.insert(QStringLiteral("janus"), QString::fromLatin1(name));
    // Zero means "not given", so list_sessions carries neither id and list_handles only the
    // session.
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
    // Stays empty for a handle in no room, which RoomWatch reads as not settled and asks about
    // again.
    h.room = idText(plugin.value(QLatin1String("room")));
    h.type = plugin.value(QLatin1String("type")).toString();
    // Only a publisher gets an id; with it empty, RoomWatch::endUnowned judges a handle by its
    // token alone.
    if (h.type == QLatin1String("publisher")) h.id = idText(plugin.value(QLatin1String("id")));
    return h;
}

ServerAdmin::ServerAdmin(QObject* parent) : QObject(parent), transport_(new JanusTransport(this)) {}

ServerAdmin::~ServerAdmin() = default;

bool ServerAdmin::isOpen() const {
    return transport_->isConnected();
}

QCoro::Task<> ServerAdmin::open(QUrl url, QString secret) {
    // Checked before the secret is replaced, so a refused second open leaves the first one's
    // secret in place.
    if (transport_->isStarted())
        throw base::StateError(QStringLiteral("The administration is open already."));
    secret_ = std::move(secret);
    co_await transport_->open(url, "janus-admin-protocol", kAdminRequestTimeout,
                              QStringLiteral("Can't reach the media server's administration"),
                              QStringLiteral("The media server's administration went away."));
}

QCoro::Task<QList<ServerHandle>> ServerAdmin::handles() {
    // This object may be destroyed during any co_await below, so the pointer is tested before each
    // further request; the handles gathered until then are still returned.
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
        // A session already gone counts as ended, so repeating the call does no harm; exceptions
        // of other types still pass through.
        co_await request(adminRequest("destroy_session", session));
    } catch (const base::StateError&) {
        // gone already
    }
}

QCoro::Task<QJsonObject> ServerAdmin::request(QJsonObject body) {
    if (!isOpen()) throw base::StateError(QStringLiteral("Not connected to the administration."));
    body.insert(QStringLiteral("admin_secret"), secret_);
    // After this wait only the local reply is used, no member.
    const QJsonObject reply = co_await transport_->request(
        std::move(body), kAdminRequestTimeout, QStringLiteral("The administration's answer"));
    if (reply.value(QLatin1String("janus")).toString() != QLatin1String("success"))
        throw base::StateError(janusErrorText(reply));
    co_return reply;
}

}  // namespace media_room
