/*
 * Decides which requests of one connection go on to the media server and in what form. judge()
 * builds a new request from the fields it picks, puts the server's token in place of the
 * participant's, and otherwise gives back a refusal to send as the answer. The admission comes
 * from the first accepted token and binds the later ones. Session and handle ids are accepted only
 * after heard() has seen the server grant them, so the server's answers must be passed to heard()
 * before the participant's next request is judged.
 */
#include "media_room/gate/gate_judge.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QStringList>

#include "media_room/gate/gate_reader.h"
#include "media_room/room_answers.h"
#include "media_room/room_requests.h"

namespace media_room {
namespace {

const QString kPlugin = QStringLiteral("janus.plugin.videoroom");

// The verbs of the server's API a participant uses; the ones that need no session first.
const QSet<QString>& participantVerbs() {
    // Written in lower case because judge() lowers the verb before looking it up.
    static const QSet<QString> verbs{QStringLiteral("create"),    QStringLiteral("attach"),
                                     QStringLiteral("message"),   QStringLiteral("trickle"),
                                     QStringLiteral("keepalive"), QStringLiteral("detach"),
                                     QStringLiteral("hangup"),    QStringLiteral("destroy"),
                                     QStringLiteral("ping"),      QStringLiteral("info")};
    return verbs;
}

// What a message's body may ask, in lower case as judgeBody() compares it.
const QSet<QString>& participantRequests() {
    static const QSet<QString> requests{
        QStringLiteral("join"),      QStringLiteral("configure"),  QStringLiteral("publish"),
        QStringLiteral("unpublish"), QStringLiteral("leave"),      QStringLiteral("start"),
        QStringLiteral("pause"),     QStringLiteral("switch"),     QStringLiteral("update"),
        QStringLiteral("subscribe"), QStringLiteral("unsubscribe")};
    return requests;
}

// What no participant names in a request: who a handle is, the room's secrets and lists, and
// the server's recording, all of them the gate's or the stand-in's to say.
const QStringList& neverFromParticipants() {
    static const QStringList keys{
        QStringLiteral("id"),          QStringLiteral("display"),   QStringLiteral("secret"),
        QStringLiteral("admin_key"),   QStringLiteral("token"),     QStringLiteral("allowed"),
        QStringLiteral("record"),      QStringLiteral("filename"),  QStringLiteral("rec_dir"),
        QStringLiteral("new_rec_dir"), QStringLiteral("permanent"), QStringLiteral("pin")};
    return keys;
}

// Whole numbers as the server's ids are; nothing for any other value.
std::optional<qint64> idOf(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // From 1 to below 2^53, where a double holds whole numbers exactly. The range is tested before
    // the cast, which is undefined for a double that doesn't fit. A fraction fails the second
    // test: 12.5 becomes 12, and 12.0 is not 12.5.
    if (!(d >= 1 && d < 9.007199254740992e15) || double(qint64(d)) != d) return std::nullopt;
    return qint64(d);
}

// A refusal in the form of the server's own error. The transaction and session are copied back as
// they came so the asker can match the answer; a request that could not be read has neither.
QJsonObject coreRefusal(const QJsonObject& request, const QString& why) {
    QJsonObject answer{{QStringLiteral("janus"), QStringLiteral("error")},
                       {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), kGateRefused},
                                                             {QStringLiteral("reason"), why}}}};
    for (const char* key : {"transaction", "session_id"}) {
        const QJsonValue v = request.value(QLatin1String(key));
        if (!v.isUndefined()) answer.insert(QLatin1String(key), v);
    }
    return answer;
}

// Answered as the plugin's own refusal would be, so the participant's request fails with it.
QJsonObject pluginRefusal(const QJsonObject& request, const QString& why) {
    QJsonObject data{{QStringLiteral("videoroom"), QStringLiteral("event")},
                     {QStringLiteral("error_code"), kGateRefused},
                     {QStringLiteral("error"), why}};
    // The outer answer says success and the error sits in the plugin's data, since the request
    // reached the plugin's level and failed there. The handle asked comes back as the sender.
    QJsonObject answer{
        {QStringLiteral("janus"), QStringLiteral("success")},
        {QStringLiteral("plugindata"),
         QJsonObject{{QStringLiteral("plugin"), kPlugin}, {QStringLiteral("data"), data}}}};
    for (const char* key : {"session_id", "transaction"}) {
        const QJsonValue v = request.value(QLatin1String(key));
        if (!v.isUndefined()) answer.insert(QLatin1String(key), v);
    }
    const QJsonValue handle = request.value(QLatin1String("handle_id"));
    if (!handle.isUndefined()) answer.insert(QStringLiteral("sender"), handle);
    return answer;
}

QByteArray encoded(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace

GateJudge::GateJudge(QByteArray tokenSecret, std::function<qint64()> nowSeconds)
    : secret_(std::move(tokenSecret)), nowSeconds_(std::move(nowSeconds)) {}

qint64 GateJudge::systemSeconds() {
    return QDateTime::currentSecsSinceEpoch();
}

// The server token for the request's token: one of the connection's admission, made by the
// server's secret, not run out. The first one names the admission.
std::optional<QString> GateJudge::takeToken(const QJsonObject& request) {
    const std::optional<CallToken> token =
        CallToken::decode(request.value(QLatin1String("token")).toString());
    if (!token) return std::nullopt;
    const std::optional<RoomIdentity> who = gateIdentityOf(secret_, *token);
    // A token is still taken for kExpiryGraceSeconds after it ran out, the last second included.
    if (!who || who->expiresAt + kExpiryGraceSeconds < nowSeconds_()) return std::nullopt;
    // Once admitted, a connection stays with its room, user and feed; a valid token for another of
    // these is refused.
    if (admission_ && (who->room != admission_->room || who->uid != admission_->uid ||
                       who->feed != admission_->feed))
        return std::nullopt;
    // Only a token that lasts longer replaces the admission. If the current one expires at 2000
    // and a token expiring at 1500 is shown at 1400, it is accepted, but the server token of the
    // first is returned.
    if (!admission_ || who->expiresAt > admission_->expiresAt) {
        admission_ = who;
        serverToken_ = serverTokenOf(secret_, token->passport);
    }
    return serverToken_;
}

// Checks a message's body and gives back the form to send on, or sets why and gives nothing. It
// reads admission_ without testing it, so takeToken() must have succeeded before.
std::optional<QJsonObject> GateJudge::judgeBody(const QJsonObject& given, QString& why) {
    QJsonObject body = given;
    const QString request = body.value(QLatin1String("request")).toString().toLower();
    if (!participantRequests().contains(request)) {
        why = QStringLiteral("Only the room's owners may ask that.");
        return std::nullopt;
    }
    // The presence of a key is enough to refuse, even with a null value. This has to come before
    // the join is filled in below, which adds some of the same keys.
    for (const QString& key : neverFromParticipants()) {
        if (body.contains(key)) {
            why = QStringLiteral("The server says who a participant is; \"%1\" is not asked.")
                      .arg(key);
            return std::nullopt;
        }
    }
    const QJsonValue room = body.value(QLatin1String("room"));
    // Other requests may leave the room out, as the handle already belongs to one; if they name
    // it, it must be the admission's.
    if (!room.isUndefined() && room != QJsonValue(admission_->room)) {
        why = QStringLiteral("This token is for another room.");
        return std::nullopt;
    }
    // The lowered spelling is sent on, so the server gets exactly the word that was checked.
    body.insert(QStringLiteral("request"), request);
    if (request != QLatin1String("join")) return body;
    if (room.isUndefined()) {
        why = QStringLiteral("A join names its room.");
        return std::nullopt;
    }
    const QString ptype = body.value(QLatin1String("ptype")).toString().toLower();
    // A publisher's id and display are made from the admission, which is what lets others tell
    // from the feed whose it is. A subscriber gets neither.
    if (ptype == QLatin1String("publisher")) {
        body.insert(QStringLiteral("id"), assignedFeedId(admission_->feed));
        body.insert(QStringLiteral("display"), assignedDisplay(*admission_));
    } else if (ptype != QLatin1String("subscriber")) {
        why = QStringLiteral("A participant joins to publish or to subscribe.");
        return std::nullopt;
    }
    body.insert(QStringLiteral("ptype"), ptype);
    // The body of a join carries the server's token as well as the request around it.
    body.insert(QStringLiteral("token"), serverToken_);
    return body;
}

// Goes from the outside in: verb, transaction, token, session, handle, body. Each step relies on
// the ones before, and the first that fails decides the refusal. The verdict holds either the text
// to send on or the refusal.
GateJudge::Verdict GateJudge::judge(const QByteArray& text) {
    const std::optional<QJsonObject> read = readGateRequest(text);
    if (!read) return {std::nullopt, coreRefusal({}, QStringLiteral("The request can't be read."))};
    const QJsonObject& request = *read;
    const QString verb = request.value(QLatin1String("janus")).toString().toLower();
    if (!participantVerbs().contains(verb))
        return {std::nullopt, coreRefusal(request, QStringLiteral("Not a participant's request."))};
    // Starts empty and takes over known fields one at a time, so an unknown field at the top level
    // is dropped without a refusal.
    QJsonObject out{{QStringLiteral("janus"), verb}};
    const QJsonValue transaction = request.value(QLatin1String("transaction"));
    // Needed for more than the reply: heard() finds the answer to a create or attach by its
    // transaction.
    if (!transaction.isString())
        return {std::nullopt, coreRefusal(request, QStringLiteral("A request has a transaction."))};
    out.insert(QStringLiteral("transaction"), transaction);
    // These two are let through before the token is looked at, and go on without one.
    if (verb == QLatin1String("ping") || verb == QLatin1String("info")) return {encoded(out), {}};

    const std::optional<QString> serverToken = takeToken(request);
    if (!serverToken)
        return {std::nullopt,
                coreRefusal(request, QStringLiteral("This token does not open this connection."))};
    out.insert(QStringLiteral("token"), *serverToken);
    if (verb == QLatin1String("create")) {
        // The id is not known yet; the transaction is noted so heard() can take it from the
        // answer.
        opening_.insert(transaction.toString(), Opens::Session);
        return {encoded(out), {}};
    }
    const std::optional<qint64> session = idOf(request.value(QLatin1String("session_id")));
    // An id that the server did not grant on this connection is refused here, even if it exists
    // elsewhere.
    if (!session || !sessions_.contains(*session))
        return {std::nullopt, coreRefusal(request, QStringLiteral("No such session here."))};
    out.insert(QStringLiteral("session_id"), *session);
    if (verb == QLatin1String("keepalive") || verb == QLatin1String("destroy")) {
        // Forgotten as soon as the request is passed on, without waiting for the answer, so a
        // later request for this session is refused.
        if (verb == QLatin1String("destroy")) sessions_.remove(*session);
        return {encoded(out), {}};
    }
    if (verb == QLatin1String("attach")) {
        if (request.value(QLatin1String("plugin")) != QJsonValue(kPlugin))
            return {std::nullopt, coreRefusal(request, QStringLiteral("Not a plugin for rooms."))};
        out.insert(QStringLiteral("plugin"), kPlugin);
        opening_.insert(transaction.toString(), Opens::Handle);
        return {encoded(out), {}};
    }
    const std::optional<qint64> handle = idOf(request.value(QLatin1String("handle_id")));
    if (!handle || !handles_.contains(*handle))
        return {std::nullopt, coreRefusal(request, QStringLiteral("No such handle here."))};
    out.insert(QStringLiteral("handle_id"), *handle);
    if (verb == QLatin1String("detach") || verb == QLatin1String("hangup")) {
        // A hangup leaves the handle known, so it can be used again; a detach ends it.
        if (verb == QLatin1String("detach")) handles_.remove(*handle);
        return {encoded(out), {}};
    }
    if (verb == QLatin1String("trickle")) {
        // One candidate or a list of them, copied as given; with neither, the request still goes
        // on.
        for (const char* key : {"candidate", "candidates"}) {
            const QJsonValue v = request.value(QLatin1String(key));
            if (!v.isUndefined()) out.insert(QLatin1String(key), v);
        }
        return {encoded(out), {}};
    }
    // A message to the plugin.
    const QJsonValue body = request.value(QLatin1String("body"));
    // From here on refusals take the plugin's form, because the asker waits for an answer to a
    // plugin message.
    if (!body.isObject())
        return {std::nullopt, pluginRefusal(request, QStringLiteral("A message has a body."))};
    QString why;
    const std::optional<QJsonObject> judged = judgeBody(body.toObject(), why);
    if (!judged) return {std::nullopt, pluginRefusal(request, why)};
    out.insert(QStringLiteral("body"), *judged);
    const QJsonValue jsep = request.value(QLatin1String("jsep"));
    // A session description is optional, but when present it must be an object; its content is not
    // looked into.
    if (!jsep.isUndefined()) {
        if (!jsep.isObject())
            return {std::nullopt, pluginRefusal(request, QStringLiteral("Not a description."))};
        out.insert(QStringLiteral("jsep"), jsep);
    }
    return {encoded(out), {}};
}

void GateJudge::heard(const QByteArray& text) {
    // With no create or attach waiting there is nothing to learn, so the text is not even parsed.
    if (opening_.isEmpty()) return;
    const QJsonObject answer = QJsonDocument::fromJson(text).object();
    const auto it = opening_.find(answer.value(QLatin1String("transaction")).toString());
    if (it == opening_.end()) return;
    const Opens opens = *it;
    // Erased whatever the outcome: a create the server refused leaves nothing waiting, and a later
    // text with the same transaction is not taken for its answer.
    opening_.erase(it);
    if (answer.value(QLatin1String("janus")).toString() != QLatin1String("success")) return;
    const std::optional<qint64> id =
        idOf(answer.value(QLatin1String("data")).toObject().value(QLatin1String("id")));
    // A success without a usable id adds nothing, so requests naming one stay refused.
    if (!id) return;
    // The answer alone does not say what was opened; the note made in judge() does.
    if (opens == Opens::Session)
        sessions_.insert(*id);
    else
        handles_.insert(*id);
}

}  // namespace media_room
