/*
 * Checks and cuts slash-separated paths as plain strings. Validity rests on two things, each
 * segment being acceptable and the parity of their number, while the cutting and joining functions
 * validate nothing.
 */
#include "backend/path.h"

namespace backend::path {
namespace {

bool validSegments(const QString& path, bool wantEven) {
    if (path.isEmpty()) return false;
    int count = 0;
    qsizetype start = 0;
    while (true) {
        const qsizetype slash = path.indexOf(u'/', start);
        // Without a further slash, the length -1 takes the rest of the string. A trailing slash
        // therefore yields an empty last segment, and "a/b/" is refused.
        const QString seg = path.mid(start, slash < 0 ? -1 : slash - start);
        if (!isValidSegment(seg)) return false;
        ++count;
        if (slash < 0) break;
        start = slash + 1;
    }
    return (count % 2 == 0) == wantEven;
}

}  // namespace

bool isValidSegment(const QString& segment) {
    if (segment.isEmpty() || segment == u"." || segment == u"..") return false;
    if (segment.contains(u'/')) return false;
    // Counts UTF-16 units, not encoded bytes; 1500 passes.
    if (segment.size() > 1500) return false;
    return true;
}

bool isValidDocumentPath(const QString& path) {
    return validSegments(path, true);
}

bool isValidCollectionPath(const QString& path) {
    return validSegments(path, false);
}

QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

QString lastSegment(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QString join(const QString& parent, const QString& segment) {
    return parent.isEmpty() ? segment : parent + u'/' + segment;
}

}  // namespace backend::path
