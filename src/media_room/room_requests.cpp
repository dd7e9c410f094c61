/*
 * Builds the JSON bodies of the video room requests and holds the rules for feed ids and for this
 * side's own server tokens. The builders only fill in fields and send nothing; a session's message
 * or post does that. The tokens and feed ids carry a recognizable prefix when they are made, which
 * isStandInToken and belongsToAdmission later test. Each maker and its test must therefore change
 * together.
 */
#include "media_room/room_requests.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include "base/random.h"
#include "media_room/call_token.h"

namespace media_room {

QJsonObject pluginRequest(const QString& name) {
    QJsonObject o;
    o.insert(QStringLiteral("request"), name);
    return o;
}

QJsonObject leaveRequest() {
    return pluginRequest(QStringLiteral("leave"));
}

QJsonObject publisherJoinRequest(const QString& room) {
    return {{QStringLiteral("request"), QStringLiteral("join")},
            {QStringLiteral("ptype"), QStringLiteral("publisher")},
            {QStringLiteral("room"), room}};
}

// The data channel is always asked for, even when no m-line has a description. Each pair is the
// mid first and the description second.
QJsonObject publishRequest(const QList<std::pair<QString, QString>>& midDescriptions) {
    QJsonArray descriptions;
    for (const auto& m : midDescriptions) {
        descriptions.append(QJsonObject{{QStringLiteral("mid"), m.first},
                                        {QStringLiteral("description"), m.second}});
    }
    QJsonObject body = pluginRequest(QStringLiteral("publish"));
    body.insert(QStringLiteral("data"), true);
    body.insert(QStringLiteral("descriptions"), descriptions);
    return body;
}

// `streams` holds objects as streamRef makes them.
QJsonObject subscriberJoinRequest(const QString& room, const QJsonArray& streams,
                                  const QString& privateId) {
    return {{QStringLiteral("request"), QStringLiteral("join")},
            {QStringLiteral("ptype"), QStringLiteral("subscriber")},
            {QStringLiteral("room"), room},
            {QStringLiteral("autoupdate"), true},
            {QStringLiteral("streams"), streams},
            {QStringLiteral("private_id"), privateId.toDouble()}};
}

// The same form serves the first join of a subscription and later additions through
// subscribeRequest.
QJsonObject streamRef(const QString& feed, const QString& mid) {
    return {{QStringLiteral("feed"), feed}, {QStringLiteral("mid"), mid}};
}

// Only names streams to add; those the subscription already has need not be repeated.
QJsonObject subscribeRequest(const QJsonArray& streams) {
    QJsonObject o = pluginRequest(QStringLiteral("update"));
    o.insert(QStringLiteral("subscribe"), streams);
    return o;
}

// Two different mids meet here: `mid` is the publisher's, `subMid` the subscription's. To show a
// feed's stream "1" on the subscription's m-line "3", pass "1" and "3" in that order.
QJsonObject switchRequest(const QString& feed, const QString& mid, const QString& subMid) {
    QJsonObject o = pluginRequest(QStringLiteral("switch"));
    o.insert(QStringLiteral("streams"),
             QJsonArray{QJsonObject{{QStringLiteral("feed"), feed},
                                    {QStringLiteral("mid"), mid},
                                    {QStringLiteral("sub_mid"), subMid}}});
    return o;
}

// The "mid" sent here is the subscription's own m-line, not the publisher's mid that streamRef
// takes.
QJsonObject sendRequest(const QString& subMid, bool send) {
    QJsonObject o = pluginRequest(QStringLiteral("configure"));
    o.insert(QStringLiteral("streams"), QJsonArray{QJsonObject{{QStringLiteral("mid"), subMid},
                                                               {QStringLiteral("send"), send}}});
    return o;
}

// `action` is "add" or "remove" in this program's calls, and `tokens` are the ones it applies to,
// not the whole new list.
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

QJsonObject kickRequest(const QString& room, const QString& secret, const QString& feedId) {
    QJsonObject kick = secretRequest(QStringLiteral("kick"), room, secret);
    kick.insert(QStringLiteral("id"), feedId);
    return kick;
}

QJsonObject moderateRequest(const QString& room, const QString& secret, const QString& feedId,
                            const QString& mid, bool mute) {
    QJsonObject request = secretRequest(QStringLiteral("moderate"), room, secret);
    request.insert(QStringLiteral("id"), feedId);
    request.insert(QStringLiteral("mid"), mid);
    request.insert(QStringLiteral("mute"), mute);
    return request;
}

// A fresh random id for each call keeps two joins at the same time from clashing. The request
// carries no display, so identityOfFeed finds no uid and does not take this participant for a
// member.
QJsonObject lookInRequest(const QString& room, const QString& token) {
    return {{QStringLiteral("request"), QStringLiteral("join")},
            {QStringLiteral("ptype"), QStringLiteral("publisher")},
            {QStringLiteral("room"), room},
            {QStringLiteral("id"), QStringLiteral("stand-in-") + base::randomId(12)},
            {QStringLiteral("token"), token}};
}

// Without a direct address the public one is used, so the setting is optional.
QString directUrlOf(const MediaServerAccess& access) {
    return access.directUrl.isEmpty() ? access.url : access.directUrl;
}

namespace {
// Written into the nonce by standInToken and looked for by isStandInToken. If the two differed,
// endSessions would no longer spare this side's own sessions.
const QString kStandInNonce = QStringLiteral("standin");
}

// The expiry is an absolute time in seconds: signed at 1000 for 60 seconds, the token runs until
// 1060. The random part makes two tokens signed in the same second differ.
QString standInToken(const MediaServerAccess& access, qint64 seconds) {
    return signServerToken(access.tokenSecret, QDateTime::currentSecsSinceEpoch() + seconds,
                           kStandInNonce + base::randomId(12));
}

// Reads the part before the first colon as four fields split by commas, the first being the expiry
// and the last the nonce behind an "n". The expiry is not compared with the clock, so a token that
// has run out is still recognized as this side's own while its session lives.
bool isStandInToken(const MediaServerAccess& access, const QString& token) {
    const QString data = token.section(u':', 0, 0);
    const QStringList parts = data.split(u',');
    // The count is tested first, as it makes the index 3 valid. Most foreign tokens end here,
    // without a signature being computed.
    if (parts.size() != 4 || !parts[3].startsWith(u'n' + kStandInNonce)) return false;
    // Signed anew with the same secret and nonce: only the server's own signature matches.
    return signServerToken(access.tokenSecret, parts[0].toLongLong(), parts[3].mid(1)) == token;
}

// Unlike feedIdText it never gives empty text: a missing id becomes "0", and a fraction is cut
// off. Such a result belongs to no admission, so the kick and mute loops pass over it.
QString feedIdOf(const QJsonValue& id) {
    return id.isString() ? id.toString() : QString::number(qint64(id.toDouble()));
}

// The hyphen is the separator belongsToAdmission expects right after the admission's id.
QString assignedFeedId(const QString& admission) {
    return admission + u'-' + base::randomId(12);
}

// For the admission "abc", "abc-x" belongs, but "abc-" has nothing after the hyphen and "abcd-x"
// has another character in its place. The size test also keeps at() within the text. An empty
// admission is refused first, or any id starting with a hyphen and going on after it would match.
bool belongsToAdmission(const QString& id, const QString& admission) {
    return !admission.isEmpty() && id.size() > admission.size() + 1 && id.startsWith(admission) &&
           id.at(admission.size()) == u'-';
}

}  // namespace media_room
