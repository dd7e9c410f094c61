#pragma once

#include <QByteArray>
#include <QString>

#include "backend/value.h"
#include "backend/write_batch.h"

namespace backend::local {

// The hosted database's limits on what a write may store. Each check throws
// BackendError("invalid-argument") with a message that names the document and the fault.
namespace write_limits {

constexpr int kMaxDepth = 20;  // levels of maps and arrays inside a document
constexpr qsizetype kMaxDocumentBytes = 1048576;

// Ids of the form __name__ are reserved, on every segment of the path.
void checkPath(const QString& path);
// Field names, nesting and arrays inside arrays of the document as it will be stored.
void checkDocument(const QString& path, const Fields& data);
// The size of the document as stored.
void checkEncodedSize(const QString& path, const QByteArray& encoded);

}  // namespace write_limits
}  // namespace backend::local
