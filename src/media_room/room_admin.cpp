#include "media_room/room_admin.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <memory>

#include "base/random.h"
#include "media_room/call_token.h"
#include "media_room/janus_session.h"

namespace media_room {
namespace {

// A meeting holds up to 250, each with one publishing connection.
constexpr int kMaxPublishers = 250;
constexpr qint64 kAdminTokenSeconds = 60;

// Built outside the coroutine (GCC 12 mishandles initializer lists there).
QJsonObject existsRequest(const QString& room) {
    return {{QStringLiteral("request"), QStringLiteral("exists")}, {QStringLiteral("room"), room}};
}

QJsonObject allowRequest(const QString& room, const QString& secret, const QString& token) {
    return {{QStringLiteral("request"), QStringLiteral("allowed")},
            {QStringLiteral("room"), room},
            {QStringLiteral("secret"), secret},
            {QStringLiteral("action"), QStringLiteral("add")},
            {QStringLiteral("allowed"), QJsonArray{token}}};
}

QJsonObject createRequest(const QString& room, const QString& secret, const QString& adminKey,
                          const QString& token) {
    return {{QStringLiteral("request"), QStringLiteral("create")},
            {QStringLiteral("room"), room},
            {QStringLiteral("secret"), secret},
            {QStringLiteral("admin_key"), adminKey},
            {QStringLiteral("is_private"), true},
            {QStringLiteral("publishers"), kMaxPublishers},
            {QStringLiteral("audiocodec"), QStringLiteral("opus")},
            {QStringLiteral("videocodec"), QStringLiteral("vp8")},
            {QStringLiteral("allowed"), QJsonArray{token}}};
}

}  // namespace

QCoro::Task<QString> RoomAdmin::admit(QString room, QString roomSecret, QString identity,
                                      QString name, qint64 expiresAt) {
    const QString token = signServerToken(access_.tokenSecret, expiresAt, base::randomId(12));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    auto session = std::make_unique<JanusSession>();
    co_await session->open(
        QUrl(access_.url),
        signServerToken(access_.tokenSecret, now + kAdminTokenSeconds, base::randomId(12)));
    const qint64 handle = co_await session->attach();
    const QJsonObject exists = co_await session->message(handle, existsRequest(room));
    if (exists.value(QLatin1String("exists")).toBool()) {
        co_await session->message(handle, allowRequest(room, roomSecret, token));
    } else {
        co_await session->message(handle, createRequest(room, roomSecret, access_.adminKey, token));
    }
    session->close();
    co_return CallToken{token, room, identity, name}.encode();
}

}  // namespace media_room
