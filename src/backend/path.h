#pragma once

#include <QString>
#include <QStringList>

namespace backend::path {

// A segment may not be empty, "." or "..", or contain "/".
[[nodiscard]] bool isValidSegment(const QString& segment);
// A document path has an even number of valid segments; a collection path an odd number.
[[nodiscard]] bool isValidDocumentPath(const QString& path);
[[nodiscard]] bool isValidCollectionPath(const QString& path);
// "a/b/c/d" -> "a/b/c"; "a/b" -> "a"; "a" -> "".
[[nodiscard]] QString parentOf(const QString& path);
// The last segment.
[[nodiscard]] QString lastSegment(const QString& path);
[[nodiscard]] QString join(const QString& parent, const QString& segment);

}  // namespace backend::path
