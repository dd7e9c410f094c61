#include "backend/local/query_plan.h"

#include <algorithm>
#include <optional>

#include "backend/local/codec.h"
#include "backend/local/evaluation.h"
#include "backend/path.h"

namespace backend::local {
namespace {

// Past this many candidates an equality filter is no better than walking the ordered index.
constexpr qint64 kSmallCandidateSet = 2000;

bool isDocumentId(const QString& field) {
    return field == QLatin1String(kDocumentId);
}

bool isEqualityLike(FilterOp op) {
    return op == FilterOp::Equal || op == FilterOp::ArrayContains || op == FilterOp::In ||
           op == FilterOp::ArrayContainsAny;
}

bool isArrayOp(FilterOp op) {
    return op == FilterOp::ArrayContains || op == FilterOp::ArrayContainsAny;
}

bool isRangeOp(FilterOp op) {
    return op == FilterOp::Less || op == FilterOp::LessOrEqual || op == FilterOp::Greater ||
           op == FilterOp::GreaterOrEqual;
}

// Narrows [lower, upper) to the keys of the values that a range or equality filter accepts;
// false for a filter that bounds no range. Keys are self-delimiting, so K + 00 is the first key
// past K and all its extensions.
bool narrowToFilter(const Filter& f, QByteArray& lower, QByteArray& upper) {
    const QByteArray key = indexKey(f.value);
    const QByteArray past = key + char(0x00);
    switch (f.op) {
        case FilterOp::Equal:
            lower = std::max(lower, key);
            upper = std::min(upper, past);
            return true;
        case FilterOp::Greater:
            lower = std::max(lower, past);
            upper = std::min(upper, kindEndKey(f.value));
            return true;
        case FilterOp::GreaterOrEqual:
            lower = std::max(lower, key);
            upper = std::min(upper, kindEndKey(f.value));
            return true;
        case FilterOp::Less:
            lower = std::max(lower, kindStartKey(f.value));
            upper = std::min(upper, key);
            return true;
        case FilterOp::LessOrEqual:
            lower = std::max(lower, kindStartKey(f.value));
            upper = std::min(upper, past);
            return true;
        default:
            return false;
    }
}

// A composite index of an equality filter's field and the order field, when the collection
// has one, and that filter's key: the prefix of every entry the walk visits.
std::optional<QString> compositeFor(const QSet<QString>& indexes, const QueryData& q,
                                    const QString& orderField, QByteArray* prefix) {
    for (const Filter& f : q.filters) {
        if (f.field == orderField || isDocumentId(f.field)) continue;
        if (f.op != FilterOp::Equal && f.op != FilterOp::ArrayContains) continue;
        const QString name = compositeIndexName(
            f.op == FilterOp::ArrayContains ? arrayIndexName(f.field) : f.field, orderField);
        if (!indexes.contains(name)) continue;
        *prefix = indexKey(f.value);
        return name;
    }
    return std::nullopt;
}

QueryPlan basePlan(const QueryData& q) {
    QueryPlan plan;
    plan.collection = q.collectionPath;
    plan.orders = effectiveOrders(q);
    plan.limit = q.limit;
    plan.filters = q.filters;
    return plan;
}

// A count that the entries of one index answer: the filters and orders all bound one field's
// range (an equality, an array's element, or a composite index's equality prefix).
std::optional<QueryPlan> countPlan(const QueryData& q, IndexCatalogue& catalogue) {
    QueryPlan plan = basePlan(q);
    plan.filters.clear();
    plan.countFromIndex = true;
    const QSet<QString> indexes = catalogue.indexesOf(q.collectionPath);
    // The field whose index is walked: the one of the range filters and orders, else the one
    // equality filter.
    QString rangeField;
    for (const OrderBy& o : plan.orders) {
        if (isDocumentId(o.field)) return std::nullopt;
        if (!rangeField.isEmpty() && rangeField != o.field) return std::nullopt;
        rangeField = o.field;
    }
    for (const Filter& f : q.filters) {
        if (isDocumentId(f.field)) return std::nullopt;
        if (!isRangeOp(f.op)) continue;
        if (!rangeField.isEmpty() && rangeField != f.field) return std::nullopt;
        rangeField = f.field;
    }
    QByteArray prefix;
    QList<const Filter*> onField;
    if (rangeField.isEmpty()) {
        if (q.filters.isEmpty()) {
            plan.read = QueryPlan::Read::Scan;  // the collection's rows
            return plan;
        }
        if (q.filters.size() != 1) return std::nullopt;
        const Filter& f = q.filters.first();
        if (f.op == FilterOp::ArrayContains) {
            plan.index = arrayIndexName(f.field);
            prefix = indexKey(f.value);
        } else if (f.op == FilterOp::Equal) {
            plan.index = f.field;
            onField.append(&f);
        } else {
            return std::nullopt;
        }
        plan.makesIndex = !indexes.contains(plan.index);
    } else {
        int others = 0;
        for (const Filter& f : q.filters) {
            if (f.field == rangeField)
                onField.append(&f);
            else
                ++others;
        }
        if (others == 0) {
            plan.index = rangeField;
            plan.makesIndex = !indexes.contains(plan.index);
        } else if (others == 1) {
            const std::optional<QString> composite = compositeFor(indexes, q, rangeField, &prefix);
            if (!composite) return std::nullopt;
            plan.index = *composite;
        } else {
            return std::nullopt;
        }
    }
    QByteArray lower, upper(1, char(0xff));
    for (const Filter* f : onField) {
        if (!narrowToFilter(*f, lower, upper)) return std::nullopt;
    }
    plan.read = QueryPlan::Read::IndexRange;
    plan.lower = prefix + lower;
    plan.upper = prefix + upper;
    return plan;
}

// The documents an id filter names, when the query has one.
std::optional<QueryPlan> byIdPlan(const QueryData& q) {
    for (qsizetype i = 0; i < q.filters.size(); ++i) {
        const Filter& f = q.filters[i];
        if (!isDocumentId(f.field)) continue;
        QStringList ids;
        if (f.op == FilterOp::In) {
            for (const Value& v : f.value.toArray()) {
                const QString id = v.toString();
                if (v.kind() == Value::Kind::String && path::isValidSegment(id) &&
                    !ids.contains(id))
                    ids.append(id);
            }
        } else if (f.op == FilterOp::Equal) {
            const QString id = f.value.toString();
            if (f.value.kind() == Value::Kind::String && path::isValidSegment(id)) ids.append(id);
        } else {
            continue;
        }
        QueryPlan plan = basePlan(q);
        plan.read = QueryPlan::Read::ById;
        plan.ids = std::move(ids);
        plan.filters.removeAt(i);  // each id fetched is one the filter names
        return plan;
    }
    return std::nullopt;
}

QueryPlan rowsPlan(const QueryData& q, IndexCatalogue& catalogue, const PlanOptions& options) {
    if (std::optional<QueryPlan> byId = byIdPlan(q)) return std::move(*byId);
    QueryPlan plan = basePlan(q);
    const QSet<QString> indexes = catalogue.indexesOf(q.collectionPath);

    // The most selective equality-like filter, if any.
    struct Candidate {
        QString index;
        QList<QByteArray> keys;
        qint64 entries = 0;
    };
    std::optional<Candidate> best;
    for (const Filter& f : q.filters) {
        if (!isEqualityLike(f.op) || isDocumentId(f.field)) continue;
        Candidate c;
        c.index = isArrayOp(f.op) ? arrayIndexName(f.field) : f.field;
        if (!options.makesIndexes && !indexes.contains(c.index)) continue;
        if (f.op == FilterOp::In || f.op == FilterOp::ArrayContainsAny) {
            for (const Value& v : f.value.toArray()) c.keys.append(indexKey(v));
        } else {
            c.keys.append(indexKey(f.value));
        }
        c.entries = catalogue.entries(q.collectionPath, c.index, c.keys, kSmallCandidateSet);
        if (!best || c.entries < best->entries) best = std::move(c);
    }

    const bool ordered = !plan.orders.isEmpty() && !isDocumentId(plan.orders.first().field);
    QByteArray prefix;
    const std::optional<QString> composite =
        ordered ? compositeFor(indexes, q, plan.orders.first().field, &prefix) : std::nullopt;
    if (best && !composite && (!ordered || best->entries < kSmallCandidateSet)) {
        plan.read = QueryPlan::Read::IndexKeys;
        plan.index = best->index;
        plan.keys = best->keys;
        plan.makesIndex = !indexes.contains(plan.index);
        // One key's entries come in id order, which is the order of a query without one.
        plan.inOrder = plan.keys.size() == 1 && plan.orders.isEmpty();
        return plan;
    }

    if (ordered) {
        const OrderBy& first = plan.orders.first();
        // Through the composite index of an equality filter and the order field, the walk
        // visits only that value's documents.
        plan.index = composite.value_or(first.field);
        if (!composite && !options.makesIndexes && !indexes.contains(plan.index)) {
            // Nothing may be made for this reader: every document is read and sorted.
            plan.index.clear();
            return plan;
        }
        plan.read = QueryPlan::Read::IndexRange;
        plan.makesIndex = !indexes.contains(plan.index);
        // Range and equality filters on the ordered field bound the walk.
        QByteArray lower, upper(1, char(0xff));
        for (const Filter& f : q.filters) {
            if (f.field == first.field) narrowToFilter(f, lower, upper);
        }
        plan.lower = prefix + lower;
        plan.upper = prefix + upper;
        plan.descending = first.descending;
        // Ties of one order go by id in its direction, as the index's entries do.
        plan.inOrder = plan.orders.size() == 1;
        return plan;
    }

    // A walk over the collection in document-id order.
    plan.read = QueryPlan::Read::Scan;
    plan.descending = !plan.orders.isEmpty() && plan.orders.first().descending;
    plan.inOrder = true;
    return plan;
}

}  // namespace

QString arrayIndexName(const QString& field) {
    return field + QStringLiteral("[]");
}

QString compositeIndexName(const QString& equalityIndex, const QString& orderField) {
    return equalityIndex + u'|' + orderField;
}

QueryPlan planQuery(const QueryData& query, IndexCatalogue& catalogue, const PlanOptions& options) {
    if (options.count && !options.viewed) {
        // What a reader may not see is not counted: a count of views reads the documents.
        if (std::optional<QueryPlan> plan = countPlan(query, catalogue)) return std::move(*plan);
    }
    return rowsPlan(query, catalogue, options);
}

}  // namespace backend::local
