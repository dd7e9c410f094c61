#pragma once

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QList>
#include <exception>
#include <optional>

#include "backend/auth.h"
#include "backend/query.h"
#include "backend/value.h"
#include "backend/write_batch.h"
#include "base/errors.h"

// The backend's values as they cross the server's socket, in CBOR: binary-safe for bytes
// and uploads, integers and doubles kept apart (1 and 1.0 differ), compact, and read by Qt
// itself. Whatever does not decode is a ProtocolError, never a crash.
namespace backend::wire {

// A message that breaks the protocol: its sender is not to be trusted with another.
class ProtocolError final : public base::Error {
public:
    using base::Error::Error;
};

// Values nest at most this deep on the wire (a document holds at most 20 levels).
constexpr int kMaxDepth = 32;

[[nodiscard]] QCborValue encodeValue(const Value& value);
[[nodiscard]] Value decodeValue(const QCborValue& cbor);
[[nodiscard]] QCborMap encodeFields(const Fields& fields);
[[nodiscard]] Fields decodeFields(const QCborValue& cbor);

[[nodiscard]] QCborMap encodeQuery(const QueryData& query);
[[nodiscard]] QueryData decodeQuery(const QCborValue& cbor);

[[nodiscard]] QCborArray encodeWrites(const QList<Write>& writes);
[[nodiscard]] QList<Write> decodeWrites(const QCborValue& cbor);

[[nodiscard]] QCborValue encodeUser(const std::optional<AuthUser>& user);
[[nodiscard]] std::optional<AuthUser> decodeUser(const QCborValue& cbor);

// A failure as the other side rethrows it: BackendError (and FunctionError), AuthError,
// StateError, ArgumentError and TimeoutError keep their kind, code and text; anything else
// arrives as BackendError("internal") with its text.
[[nodiscard]] QCborMap encodeError(std::exception_ptr error);
[[nodiscard]] std::exception_ptr decodeError(const QCborValue& cbor);

// Typed reads of a message's fields; each throws ProtocolError for a missing field or one
// of another type.
[[nodiscard]] QString stringAt(const QCborMap& message, QLatin1String key);
[[nodiscard]] qint64 integerAt(const QCborMap& message, QLatin1String key);
[[nodiscard]] QString optionalStringAt(const QCborMap& message, QLatin1String key);

}  // namespace backend::wire
