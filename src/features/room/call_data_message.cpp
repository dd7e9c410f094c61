/*
 * Converts call messages to and from compact JSON objects whose "t" key names the kind. The
 * factories fill in the fields a kind needs, and encode() writes the object by hand from them.
 * decode() goes the other way in stages, from size to UTF-8, JSON and then the fields of the kind,
 * and gives nullopt at the first stage that fails. The key names and type codes appear in both
 * functions and must be changed together.
 */
#include "features/room/call_data_message.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace {

const QString kThumbsUp = QStringLiteral("👍");

// A JSON string literal. Runs of plain characters go to UTF-8 whole, so that surrogate pairs
// stay together.
QByteArray quotedText(const QString& text) {
    QByteArray out = "\"";
    qsizetype start = 0;
    // Copies the pending run from start up to end. For a"b the loop flushes a, writes the escaped
    // quote and moves start to 2; the last flush adds b.
    const auto flush = [&](qsizetype end) {
        out += QStringView(text).mid(start, end - start).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // Only control characters, quotes and backslashes need escaping; the rest, emoji included,
        // stays in the run as it is.
        if (u >= 0x20 && u != u'"' && u != u'\\') continue;
        flush(i);
        start = i + 1;
        switch (u) {
            case u'"':
                out += "\\\"";
                break;
            case u'\\':
                out += "\\\\";
                break;
            case u'\n':
                out += "\\n";
                break;
            case u'\r':
                out += "\\r";
                break;
            case u'\t':
                out += "\\t";
                break;
            default:
                out += "\\u" + QByteArray::number(int(u), 16).rightJustified(4, '0');
        }
    }
    flush(text.size());
    return out + '"';
}

// A string key: absent gives the fallback, any other type fails.
std::optional<QString> stringKey(const QJsonObject& object, const QString& key,
                                 const QString& fallback) {
    const QJsonValue v = object.value(key);
    // Only a missing key is undefined. An explicit JSON null is a value of another type, so it
    // fails below instead of taking the fallback.
    if (v.isUndefined()) return fallback;
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

}  // namespace

CallDataMessage CallDataMessage::chat(QString text, QString name) {
    CallDataMessage m;
    m.kind = Kind::Chat;
    m.text = std::move(text);
    m.name = std::move(name);
    return m;
}

CallDataMessage CallDataMessage::reaction(QString emoji, QString name) {
    CallDataMessage m;
    m.kind = Kind::Reaction;
    // The emoji shares the text field with chat lines; kind tells them apart.
    m.text = std::move(emoji);
    m.name = std::move(name);
    return m;
}

CallDataMessage CallDataMessage::whiteboardOpen(bool open, QString name) {
    CallDataMessage m;
    m.kind = Kind::WhiteboardOpen;
    m.open = open;
    m.name = std::move(name);
    return m;
}

CallDataMessage CallDataMessage::strokeDone(WhiteboardStroke stroke) {
    CallDataMessage m;
    m.kind = Kind::Stroke;
    m.stroke = std::move(stroke);
    return m;
}

CallDataMessage CallDataMessage::whiteboardClear() {
    CallDataMessage m;
    m.kind = Kind::WhiteboardClear;
    return m;
}

QByteArray CallDataMessage::encode() const {
    switch (kind) {
        case Kind::Chat:
            return "{\"t\":\"c\",\"x\":" + quotedText(text) + ",\"n\":" + quotedText(name) + '}';
        case Kind::Reaction:
            return "{\"t\":\"r\",\"x\":" + quotedText(text) + ",\"n\":" + quotedText(name) + '}';
        case Kind::WhiteboardOpen:
            // The QByteArray makes + join strings, as two bare literals can't be added. The flag
            // is written unquoted because decode() accepts only a JSON bool.
            return QByteArray("{\"t\":\"wbo\",\"open\":") + (open ? "true" : "false") +
                   ",\"n\":" + quotedText(name) + '}';
        case Kind::Stroke:
            return "{\"t\":\"wb\",\"s\":" + stroke.toJson() + '}';
        case Kind::WhiteboardClear:
            return "{\"t\":\"wbc\"}";
    }
    return {};
}

std::optional<CallDataMessage> CallDataMessage::decode(const QByteArray& payload) {
    // Checked first, so an oversized payload costs no decoding or parsing. This limit counts
    // bytes, while those for chat and emoji count UTF-16 units.
    if (payload.size() > kMaxPayloadBytes) return std::nullopt;
    // Stateless makes a sequence cut off at the end an error instead of being held for a next
    // call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy proxy; storing it in a QString runs the conversion, so hasError()
    // must come after this line.
    const QString text = utf8.decode(payload);
    if (utf8.hasError()) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject object = doc.object();

    // A missing "t" becomes an empty string, which matches no branch and is rejected at the end. A
    // non-string "n" rejects every kind, even those that carry no name.
    const std::optional<QString> type = stringKey(object, QStringLiteral("t"), QString());
    const std::optional<QString> name = stringKey(object, QStringLiteral("n"), QString());
    if (!type || !name) return std::nullopt;

    CallDataMessage m;
    m.name = *name;
    if (*type == QLatin1String("c")) {
        const std::optional<QString> line = stringKey(object, QStringLiteral("x"), QString());
        // An emoji outside the basic plane counts as two here.
        if (!line || line->isEmpty() || line->size() > kMaxChatChars) return std::nullopt;
        m.kind = Kind::Chat;
        m.text = *line;
    } else if (*type == QLatin1String("r")) {
        const std::optional<QString> emoji = stringKey(object, QStringLiteral("x"), kThumbsUp);
        if (!emoji || emoji->size() > kMaxEmojiChars) return std::nullopt;
        m.kind = Kind::Reaction;
        // An empty "x" is treated like a missing one: both become the thumbs-up.
        m.text = emoji->isEmpty() ? kThumbsUp : *emoji;
    } else if (*type == QLatin1String("wbo")) {
        // "open" says which way the board goes; anything but a bool says nothing.
        const QJsonValue open = object.value(QStringLiteral("open"));
        if (!open.isBool()) return std::nullopt;
        m.kind = Kind::WhiteboardOpen;
        m.open = open.toBool();
    } else if (*type == QLatin1String("wb")) {
        const QJsonValue s = object.value(QStringLiteral("s"));
        if (!s.isObject()) return std::nullopt;
        std::optional<WhiteboardStroke> stroke = WhiteboardStroke::fromJson(s.toObject());
        if (!stroke) return std::nullopt;
        m.kind = Kind::Stroke;
        m.stroke = std::move(*stroke);
    } else if (*type == QLatin1String("wbc")) {
        m.kind = Kind::WhiteboardClear;
    } else {
        // An unknown type gives no message, so a new kind needs its own branch here as well as in
        // encode().
        return std::nullopt;
    }
    return m;
}
