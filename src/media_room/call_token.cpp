#include "media_room/call_token.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

namespace media_room {

QString CallToken::encode() const {
    const QJsonObject o{{QStringLiteral("s"), serverToken},
                        {QStringLiteral("r"), room},
                        {QStringLiteral("i"), identity},
                        {QStringLiteral("n"), name}};
    return QString::fromLatin1(
        QJsonDocument(o)
            .toJson(QJsonDocument::Compact)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<CallToken> CallToken::decode(const QString& token) {
    const auto bytes = QByteArray::fromBase64Encoding(
        token.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(*bytes).object();
    CallToken t{o.value(QLatin1String("s")).toString(), o.value(QLatin1String("r")).toString(),
                o.value(QLatin1String("i")).toString(), o.value(QLatin1String("n")).toString()};
    if (t.serverToken.isEmpty() || t.room.isEmpty() || t.identity.isEmpty()) return std::nullopt;
    return t;
}

QString signServerToken(const QByteArray& secret, qint64 expiresAt, const QString& nonce) {
    // The server checks the expiry, the realm "janus" and that the plugin is listed; the
    // nonce rides along as one more listed name.
    const QByteArray data =
        QByteArray::number(expiresAt) + ",janus,janus.plugin.videoroom,n" + nonce.toLatin1();
    const QByteArray signature =
        QMessageAuthenticationCode::hash(data, secret, QCryptographicHash::Sha1).toBase64();
    return QString::fromLatin1(data + ':' + signature);
}

}  // namespace media_room
