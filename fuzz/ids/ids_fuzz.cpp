// Ids and usernames from links and typed text before they become path segments: a valid id
// names exactly one document under its collection.
#include <cstdint>

#include "backend/path.h"
#include "core/firestore/firestore_paths.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString id = fuzz_input::text(data, size);
    const QString username = id.trimmed().toLower();
    (void)(username.size() > 2 && FirestorePaths::isValidId(username));
    if (!FirestorePaths::isValidId(id)) return 0;
    if (id.contains(u'/') || id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        fuzz_input::fail("valid id", id);
    const QString doc = backend::path::join(QStringLiteral("users"), id);
    if (!backend::path::isValidDocumentPath(doc)) fuzz_input::fail("document path", doc);
    if (backend::path::parentOf(doc) != QLatin1String("users") ||
        backend::path::lastSegment(doc) != id)
        fuzz_input::fail("segments", doc);
    return 0;
}
