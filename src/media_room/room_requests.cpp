#include "media_room/room_requests.h"

#include <QDateTime>
#include <QJsonArray>

#include "base/random.h"
#include "media_room/call_token.h"

namespace media_room {

QJsonObject allowedRequest(const QString& room, const QString& secret, const QString& action,
                           const QStringList& tokens) {
    return {{QStringLiteral("request"), QStringLiteral("allowed")},
            {QStringLiteral("room"), room},
            {QStringLiteral("secret"), secret},
            {QStringLiteral("action"), action},
            {QStringLiteral("allowed"), QJsonArray::fromStringList(tokens)}};
}

QJsonObject secretRequest(const QString& name, const QString& room, const QString& secret) {
    return {{QStringLiteral("request"), name},
            {QStringLiteral("room"), room},
            {QStringLiteral("secret"), secret}};
}

QJsonObject lookInRequest(const QString& room, const QString& token) {
    return {{QStringLiteral("request"), QStringLiteral("join")},
            {QStringLiteral("ptype"), QStringLiteral("publisher")},
            {QStringLiteral("room"), room},
            {QStringLiteral("id"), QStringLiteral("stand-in-") + base::randomId(12)},
            {QStringLiteral("token"), token}};
}

QString standInToken(const MediaServerAccess& access, qint64 seconds) {
    return signServerToken(access.tokenSecret, QDateTime::currentSecsSinceEpoch() + seconds,
                           base::randomId(12));
}

QString feedIdOf(const QJsonValue& id) {
    return id.isString() ? id.toString() : QString::number(qint64(id.toDouble()));
}

bool isFeedOf(const QString& id, const QString& passportFeed) {
    return !passportFeed.isEmpty() && (id == passportFeed || id.startsWith(passportFeed + u'-'));
}

}  // namespace media_room
