#pragma once

#include <QCborMap>
#include <QCborValue>
#include <QList>
#include <exception>
#include <optional>

#include "backend/auth.h"
#include "backend/query.h"
#include "backend/value.h"
#include "backend/wire/cbor_reader.h"
#include "backend/wire/cbor_writer.h"
#include "backend/wire/protocol_error.h"
#include "backend/write_batch.h"

// The backend's values as they cross the server's socket, in CBOR: binary-safe for bytes
// and uploads, integers and doubles kept apart (1 and 1.0 differ), compact. Documents, queries
// and writes are written and read straight from and into the backend's own types; whatever
// does not decode is a ProtocolError, never a crash.
namespace backend::wire {

// Values nest at most this deep on the wire (a document holds at most 20 levels).
constexpr int kMaxDepth = 32;

void writeValue(CborWriter& out, const Value& value);
void writeFields(CborWriter& out, const Fields& fields);
void writeQuery(CborWriter& out, const QueryData& query);
void writeWrites(CborWriter& out, const QList<Write>& writes);

[[nodiscard]] Value readValue(CborReader& in);
[[nodiscard]] Fields readFields(CborReader& in);
[[nodiscard]] QueryData readQuery(CborReader& in);
[[nodiscard]] QList<Write> readWrites(CborReader& in);

// A document as replies and snapshots carry it: a map of its version ("v"), its fields ("d",
// only when it exists) and, in a list, its id ("i").
struct WireDocument {
    QString id;
    qint64 version = 0;
    std::optional<Fields> data;
};
void writeDocument(CborWriter& out, qint64 version, const Fields* data, const QString* id);
[[nodiscard]] WireDocument readDocument(CborReader& in);

[[nodiscard]] QCborValue encodeUser(const std::optional<AuthUser>& user);
[[nodiscard]] std::optional<AuthUser> decodeUser(const QCborValue& cbor);

// A failure as the other side rethrows it: BackendError (and FunctionError), AuthError,
// StateError, ArgumentError and TimeoutError keep their kind, code and text; anything else
// arrives as BackendError("internal") with its text.
[[nodiscard]] QCborMap encodeError(std::exception_ptr error);
[[nodiscard]] std::exception_ptr decodeError(const QCborValue& cbor);

}  // namespace backend::wire
