/*
 * Indexes the fields of one CBOR map without decoding their values. The constructor walks the map
 * once and keeps views of its keys and values; the lookups go through find() and decode just the
 * value asked for. Those views stay good as long as a message holding the same frame bytes lives.
 */
#include "backend/wire/message.h"

#include <cstring>

#include "backend/wire/protocol_error.h"

namespace backend::wire {
namespace {

[[noreturn]] void notOneMap() {
    throw ProtocolError(QStringLiteral("A message must be exactly one map."));
}

[[noreturn]] void badField(QLatin1String key, const char* what) {
    throw ProtocolError(
        QStringLiteral("Malformed message: \"%1\" %2").arg(key, QLatin1String(what)));
}

}  // namespace

// frame_ is declared before body_ and so is filled first; body_ has to be cut from it, as the
// parameter has been moved from by then. With a 10-byte frame, begin 4 and end 10 skip a four-byte
// length and leave a body of 6.
Message::Message(QByteArray frame, qsizetype begin, qsizetype end)
    : frame_(std::move(frame)), body_(frame_.constData() + begin, end - begin) {
    // The views below point into frame_ (or a field's own key), whose bytes every copy of
    // this message shares and none changes; a move keeps them where they are.
    CborReader reader(body_);
    if (reader.atEnd() || reader.kind() != CborReader::Kind::Map) notOneMap();
    CborReader::Items items = reader.enterMap();
    while (reader.more(items)) {
        Field field;
        if (reader.kind() == CborReader::Kind::Text) {
            field.key = reader.readTextBytes(&field.joined);
        } else {
            reader.skip();  // a key that is not text names nothing of this protocol
        }
        field.value = reader.readItem();
        // A null key marks a pair whose key was skipped. Its value was still read, to bring the
        // reader to the next pair.
        if (!field.key.isNull()) fields_.append(std::move(field));
    }
    if (!reader.atEnd()) notOneMap();
}

const Message::Field* Message::find(QLatin1String key) const {
    // Fields are tried in the order they arrived, so of a key sent twice the first one counts.
    for (const Field& f : fields_) {
        if (f.key.size() == key.size() && std::memcmp(f.key.data(), key.data(), key.size()) == 0)
            return &f;
    }
    return nullptr;
}

QCborValue Message::value(QLatin1String key) const {
    const Field* f = find(key);
    if (!f) return QCborValue();
    QCborParserError error;
    QCborValue v =
        QCborValue::fromCbor(QByteArray::fromRawData(f->value.data(), f->value.size()), &error);
    if (error.error != QCborError::NoError) badField(key, "does not decode");
    return v;
}

// The reader points into the frame's bytes and must not outlive them.
CborReader Message::read(QLatin1String key) const {
    const Field* f = find(key);
    if (!f) badField(key, "is missing");
    return CborReader(f->value);
}

QString Message::string(QLatin1String key) const {
    const Field* f = find(key);
    CborReader r(f ? f->value : QByteArrayView());
    // The missing field is tested first: kind() on the empty reader would throw without naming the
    // key.
    if (!f || r.kind() != CborReader::Kind::Text) badField(key, "must be text");
    return r.readText();
}

qint64 Message::integer(QLatin1String key) const {
    const Field* f = find(key);
    CborReader r(f ? f->value : QByteArrayView());
    if (!f || (r.kind() != CborReader::Kind::Unsigned && r.kind() != CborReader::Kind::Negative))
        badField(key, "must be a whole number");
    return r.readInteger();
}

QString Message::optionalString(QLatin1String key) const {
    const Field* f = find(key);
    if (!f) return QString();
    CborReader r(f->value);
    const CborReader::Kind kind = r.kind();
    if (kind == CborReader::Kind::Null || kind == CborReader::Kind::Undefined) return QString();
    if (kind != CborReader::Kind::Text) badField(key, "must be text");
    return r.readText();
}

QString Message::name(QLatin1String key) const {
    const Field* f = find(key);
    if (!f) return QString();
    CborReader r(f->value);
    return r.kind() == CborReader::Kind::Text ? r.readText() : QString();
}

QCborMap Message::toMap() const {
    return QCborValue::fromCbor(QByteArray::fromRawData(body_.data(), body_.size())).toMap();
}

}  // namespace backend::wire
