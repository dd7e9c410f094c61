/*
 * Collects an array field's strings in their stored order, giving an empty list for a non-array.
 */
#include "backend/local/field_reads.h"

namespace backend::local {

QStringList stringsOf(const Fields& data, const QString& key) {
    QStringList out;
    if (const Array* a = data.value(key).asArray()) {
        for (const Value& v : *a) {
            if (auto s = v.asString()) out.append(*s);
        }
    }
    return out;
}

}  // namespace backend::local
