/*
 * Checks a plugin message's request name against a fixed list and keeps no state of the
 * connection. A name outside the list gets a complete reply built here from the request's own ids.
 */
#include "media_room/gate/gate_rules.h"

#include <QSet>
#include <QString>

namespace media_room {
namespace {

// Matched exactly, case included: "join" passes, "Join" or "kick" does not.
const QSet<QString>& participantRequests() {
    static const QSet<QString> allowed{
        QStringLiteral("join"),      QStringLiteral("joinandconfigure"),
        QStringLiteral("configure"), QStringLiteral("publish"),
        QStringLiteral("unpublish"), QStringLiteral("leave"),
        QStringLiteral("start"),     QStringLiteral("pause"),
        QStringLiteral("switch"),    QStringLiteral("update"),
        QStringLiteral("subscribe"), QStringLiteral("unsubscribe")};
    return allowed;
}

}  // namespace

std::optional<QJsonObject> gateRefusalOf(const QJsonObject& request) {
    // Other kinds, such as "attach" or "keepalive", carry no plugin request to judge here.
    if (request.value(QLatin1String("janus")).toString() != QLatin1String("message"))
        return std::nullopt;
    // A missing or non-object body, or a name that is no string, reads as empty text, which is not
    // listed and so is refused.
    const QString name =
        request.value(QLatin1String("body")).toObject().value(QLatin1String("request")).toString();
    if (participantRequests().contains(name)) return std::nullopt;
    QJsonObject data;
    data.insert(QStringLiteral("videoroom"), QStringLiteral("event"));
    data.insert(QStringLiteral("error_code"), kGateRefused);
    data.insert(QStringLiteral("error"), QStringLiteral("Only the room's owners may ask that."));
    QJsonObject plugin;
    plugin.insert(QStringLiteral("plugin"), QStringLiteral("janus.plugin.videoroom"));
    plugin.insert(QStringLiteral("data"), data);
    QJsonObject answer;
    // The envelope says success; the refusal itself is the 403 inside the plugin data.
    answer.insert(QStringLiteral("janus"), QStringLiteral("success"));
    // Copied with their JSON type kept, so the asker can match the answer by transaction; absent
    // ones stay absent.
    for (const char* key : {"session_id", "transaction"}) {
        const QJsonValue v = request.value(QLatin1String(key));
        if (!v.isUndefined()) answer.insert(QLatin1String(key), v);
    }
    const QJsonValue handle = request.value(QLatin1String("handle_id"));
    if (!handle.isUndefined()) answer.insert(QStringLiteral("sender"), handle);
    answer.insert(QStringLiteral("plugindata"), plugin);
    return answer;
}

}  // namespace media_room
