/*
 * Refuses a write by throwing at the first breach it finds, so a normal return is the sign that
 * the data passed. Fields are checked by two functions that call each other: one walks the entries
 * of a map, the other looks at one value and goes back to the first for a nested map. The dotted
 * field name and the depth travel with the calls, and no state is kept between checks.
 */
#include "backend/local/write_limits.h"

#include "backend/errors.h"

namespace backend::local::write_limits {
namespace {

[[noreturn]] void refuse(const QString& message) {
    throw BackendError(QString::fromLatin1(code::kInvalidArgument), message);
}

// The length test keeps out "__" and "___", which pass both the prefix and the suffix test because
// the two overlap.
bool isReserved(const QString& segment) {
    return segment.size() >= 4 && segment.startsWith(QLatin1String("__")) &&
           segment.endsWith(QLatin1String("__"));
}

void checkValue(const QString& path, const QString& field, const Value& v, int depth, bool inArray);

void checkFields(const QString& path, const QString& prefix, const Fields& fields, int depth) {
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it.key().isEmpty()) {
            refuse(QStringLiteral("Document %1 has an empty field name%2.")
                       .arg(path, prefix.isEmpty() ? QString()
                                                   : QStringLiteral(" in \"%1\"").arg(prefix)));
        }
        const QString field = prefix.isEmpty() ? it.key() : prefix + u'.' + it.key();
        checkValue(path, field, it.value(), depth, false);
    }
}

void checkValue(const QString& path, const QString& field, const Value& v, int depth,
                bool inArray) {
    const bool nests = v.kind() == Value::Kind::Array || v.kind() == Value::Kind::Map;
    if (!nests) return;
    // The depth counts the containers already entered, so a top-level map arrives with 0. The 20th
    // level arrives with 19 and passes; the 21st arrives with 20 and throws. Testing before the
    // descent also bounds the recursion.
    if (depth + 1 > kMaxDepth) {
        refuse(
            QStringLiteral("Document %1 nests maps and arrays more than %2 levels deep at \"%3\".")
                .arg(path)
                .arg(kMaxDepth)
                .arg(field));
    }
    if (const Array* a = v.asArray()) {
        // True just for direct elements of an array. A map in between clears it, so [{a: [1]}]
        // passes and [[1]] throws.
        if (inArray) {
            refuse(QStringLiteral("Document %1 holds an array directly inside an array at \"%2\".")
                       .arg(path, field));
        }
        for (const Value& e : *a) checkValue(path, field, e, depth + 1, true);
    } else if (const Fields* m = v.asMap()) {
        checkFields(path, field, *m, depth + 1);
    }
}

}  // namespace

void checkPath(const QString& path) {
    for (const QString& segment : path.split(u'/')) {
        if (isReserved(segment)) {
            refuse(QStringLiteral(
                       "Invalid document path \"%1\": ids of the form __name__ are reserved.")
                       .arg(path));
        }
    }
}

void checkDocument(const QString& path, const Fields& data) {
    checkFields(path, QString(), data, 0);
}

void checkEncodedSize(const QString& path, const QByteArray& encoded) {
    // A document of exactly 1048576 bytes passes.
    if (encoded.size() > kMaxDocumentBytes) {
        refuse(QStringLiteral("Document %1 is %2 bytes; a document holds at most %3 bytes.")
                   .arg(path)
                   .arg(encoded.size())
                   .arg(kMaxDocumentBytes));
    }
}

}  // namespace backend::local::write_limits
