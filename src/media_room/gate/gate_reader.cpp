#include "media_room/gate/gate_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace media_room {
namespace {

// How deep the text nests, counted outside strings; -1 past `limit` or for brackets that do not
// match (the parser refuses those anyway).
int depthOf(const QByteArray& text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit) return -1;
        } else if (c == '}' || c == ']') {
            if (--depth < 0) return -1;
        }
    }
    return depth == 0 && !inString ? depth : -1;
}

// Whether a name or a text anywhere in `v` holds a NUL character: the server's reader refuses
// those, so the gate refuses them too rather than forward what it read otherwise.
bool holdsNul(const QJsonValue& v) {
    if (v.isString()) return v.toString().contains(QChar(u'\0'));
    if (v.isArray()) {
        for (const QJsonValue& item : v.toArray())
            if (holdsNul(item)) return true;
    }
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (it.key().contains(QChar(u'\0')) || holdsNul(it.value())) return true;
        }
    }
    return false;
}

}  // namespace

std::optional<QJsonObject> readGateRequest(const QByteArray& text) {
    if (text.size() > kMaxGateRequestBytes || depthOf(text, kMaxGateDepth) < 0) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    if (holdsNul(doc.object())) return std::nullopt;
    return doc.object();
}

}  // namespace media_room
