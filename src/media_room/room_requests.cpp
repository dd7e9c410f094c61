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

QString directUrlOf(const MediaServerAccess& access) {
    return access.directUrl.isEmpty() ? access.url : access.directUrl;
}

namespace {
const QString kStandInNonce = QStringLiteral("standin");
}

QString standInToken(const MediaServerAccess& access, qint64 seconds) {
    return signServerToken(access.tokenSecret, QDateTime::currentSecsSinceEpoch() + seconds,
                           kStandInNonce + base::randomId(12));
}

bool isStandInToken(const MediaServerAccess& access, const QString& token) {
    const QString data = token.section(u':', 0, 0);
    const QStringList parts = data.split(u',');
    if (parts.size() != 4 || !parts[3].startsWith(u'n' + kStandInNonce)) return false;
    // Signed anew with the same secret and nonce: only the server's own signature matches.
    return signServerToken(access.tokenSecret, parts[0].toLongLong(), parts[3].mid(1)) == token;
}

QString feedIdOf(const QJsonValue& id) {
    return id.isString() ? id.toString() : QString::number(qint64(id.toDouble()));
}

bool belongsToAdmission(const QString& id, const QString& roomSecret, const QString& admission) {
    if (admission.isEmpty()) return false;
    return id == admission || isFeedOf(id, feedAnchorOf(feedSeedOf(roomSecret, admission)));
}

}  // namespace media_room
