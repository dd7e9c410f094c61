#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QLatin1String>
#include <QVarLengthArray>

#include "backend/wire/cbor_reader.h"

namespace backend::wire {

// One message as it came off the socket: the fields of its map are found when it arrives,
// their values read only when asked for, from the frame's own bytes (shared, not copied).
class Message final {
public:
    Message() = default;
    // Throws ProtocolError unless the bytes [begin, end) of `frame` are exactly one CBOR map.
    Message(QByteArray frame, qsizetype begin, qsizetype end);
    explicit Message(const QByteArray& body) : Message(body, 0, body.size()) {}

    [[nodiscard]] bool contains(QLatin1String key) const { return find(key) != nullptr; }
    // The field's value as a tree, undefined when absent: for small values.
    [[nodiscard]] QCborValue value(QLatin1String key) const;
    // A reader at the field's value; ProtocolError when the field is absent.
    [[nodiscard]] CborReader read(QLatin1String key) const;
    // Typed reads; each throws ProtocolError for a missing field or one of another type.
    [[nodiscard]] QString string(QLatin1String key) const;
    [[nodiscard]] qint64 integer(QLatin1String key) const;
    // Empty when absent or null.
    [[nodiscard]] QString optionalString(QLatin1String key) const;
    // The field's text, empty when absent or not text (the names of operations and events).
    [[nodiscard]] QString name(QLatin1String key) const;

    // The whole message as a tree.
    [[nodiscard]] QCborMap toMap() const;

private:
    struct Field {
        QByteArrayView key;  // into frame_, or joined
        QByteArray joined;   // a key that came in pieces
        QByteArrayView value;
    };
    [[nodiscard]] const Field* find(QLatin1String key) const;

    QByteArray frame_;
    QByteArrayView body_;
    QVarLengthArray<Field, 8> fields_;
};

}  // namespace backend::wire
