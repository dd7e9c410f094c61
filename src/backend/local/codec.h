#pragma once

#include <QByteArray>

#include "backend/errors.h"
#include "backend/value.h"

namespace backend::local {

// A stored blob that does not decode (an older build's limits, a damaged file).
class DamagedDocumentError final : public BackendError {
public:
    using BackendError::BackendError;
};

// Compact binary form of a document's fields, as stored in the database.
[[nodiscard]] QByteArray encodeFields(const Fields& fields);
// Throws DamagedDocumentError ("internal") on a damaged blob.
[[nodiscard]] Fields decodeFields(const QByteArray& blob);

// A byte string whose memcmp order is the database's order of values (compareValues),
// used as the key of the field indexes.
[[nodiscard]] QByteArray indexKey(const Value& value);
// The first byte of every key of the value's kind, and the first byte past them.
[[nodiscard]] QByteArray kindStartKey(const Value& value);
[[nodiscard]] QByteArray kindEndKey(const Value& value);

}  // namespace backend::local
