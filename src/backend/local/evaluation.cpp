/*
 * Decides whether a document passes a query's filters, how two documents sort, and which fields a
 * write leaves behind. Filtering and sorting both read values through fieldOf, so the document id
 * can be used like a stored field. The write functions differ in how they treat the old document:
 * a set ignores it, a merge walks the nested maps of both sides, and an update follows dotted
 * paths into a copy. They share resolveTransform and take the time as an argument; inputs stay
 * unmodified and no state is kept between calls.
 */
#include "backend/local/evaluation.h"

#include <limits>

#include "backend/errors.h"

namespace backend::local {
namespace {

// The negated operators count as inequalities too, so effectiveOrders derives an order from them
// as well as from range comparisons.
bool isInequality(FilterOp op) {
    switch (op) {
        case FilterOp::Less:
        case FilterOp::LessOrEqual:
        case FilterOp::Greater:
        case FilterOp::GreaterOrEqual:
        case FilterOp::NotEqual:
        case FilterOp::NotIn:
            return true;
        default:
            return false;
    }
}

// Gates the range operators: integers and doubles compare with each other, so 2.5 can match "less
// than 3", while a string is neither below nor above a number.
bool sameKindClass(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber()) return true;
    return a.kind() == b.kind();
}

bool arrayHas(const Array& array, const Value& v) {
    for (const Value& e : array) {
        if (valuesEqual(e, v)) return true;
    }
    return false;
}

// The value a filter or an order reads: a field, or the document id.
const Value* fieldOf(const QString& field, const QString& id, const Fields& data, Value& idHolder) {
    // For the id, the result points into idHolder, so the caller must keep the holder alive while
    // using it. Callers take null to mean a missing field.
    if (field == QLatin1String(kDocumentId)) {
        idHolder = Value(id);
        return &idHolder;
    }
    return lookupField(data, field);
}

Value resolveTransform(const Value& transform, const Value* old, Timestamp now) {
    switch (transform.kind()) {
        case Value::Kind::ServerTimestamp:
            return Value(now);
        case Value::Kind::ArrayUnion: {
            Array result = (old && old->asArray()) ? *old->asArray() : Array();
            // Checking against the growing result also drops repeats within the operand: [1] with
            // [2, 2] gives [1, 2]. Repeats already in the old array stay.
            for (const Value& e : transform.transformElements()) {
                if (!arrayHas(result, e)) result.append(e);
            }
            return Value(result);
        }
        case Value::Kind::ArrayRemove: {
            // Drops every occurrence, so [1, 2, 1] without [1] gives [2]; a missing or non-array
            // field becomes an empty array.
            Array result;
            if (old && old->asArray()) {
                for (const Value& e : *old->asArray()) {
                    if (!arrayHas(transform.transformElements(), e)) result.append(e);
                }
            }
            return Value(result);
        }
        case Value::Kind::Increment: {
            const Value& by = transform.incrementOperand();
            // With no number to add to, the operand itself is the result: incrementing a missing
            // field or a text by 3 stores 3.
            if (!old || !old->isNumber()) return by;
            if (old->kind() == Value::Kind::Integer && by.kind() == Value::Kind::Integer) {
                qint64 sum;
                if (!__builtin_add_overflow(old->toInteger(), by.toInteger(), &sum))
                    return Value(sum);
                // Integer addition clamps instead of wrapping. Overflow needs both operands to
                // have the same sign, so the old value's sign alone picks the limit: the maximum
                // plus 1 stays the maximum.
                return Value(old->toInteger() > 0 ? std::numeric_limits<qint64>::max()
                                                  : std::numeric_limits<qint64>::min());
            }
            return Value(old->toDouble() + by.toDouble());
        }
        default:
            return transform;
    }
}

// Declared ahead because resolveFields and resolveNested call each other to walk nested maps.
Value resolveNested(const Value& v, Timestamp now);

Fields resolveFields(const Fields& data, Timestamp now, bool allowDelete) {
    Fields out;
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (it->kind() == Value::Kind::Delete) {
            if (!allowDelete) {
                throw BackendError(
                    QString::fromLatin1(code::kInvalidArgument),
                    QStringLiteral(
                        "A field delete is allowed only in an update or a merge (field \"%1\").")
                        .arg(it.key()));
            }
            continue;
        }
        out.insert(it.key(), resolveNested(*it, now));
    }
    return out;
}

Value resolveNested(const Value& v, Timestamp now) {
    // There is no old value here, so an increment yields its operand and a union starts from an
    // empty array. Only maps are descended into; an array is returned as it is.
    if (v.isTransform()) return resolveTransform(v, nullptr, now);
    if (const Fields* m = v.asMap()) return Value(resolveFields(*m, now, false));
    return v;
}

void mergeInto(Fields& target, const Fields& data, Timestamp now) {
    for (auto it = data.begin(); it != data.end(); ++it) {
        const Value& v = *it;
        if (v.kind() == Value::Kind::Delete) {
            target.remove(it.key());
        } else if (v.isTransform()) {
            auto existing = target.constFind(it.key());
            target.insert(it.key(),
                          resolveTransform(
                              v, existing == target.constEnd() ? nullptr : &existing.value(), now));
        } else if (const Fields* m = v.asMap()) {
            // Merges into a copy of the stored map, then puts it back, so sibling keys survive:
            // {a: {x: 1}} merged with {a: {y: 2}} gives {a: {x: 1, y: 2}}. A stored value that is
            // not a map is replaced.
            Fields nested;
            auto existing = target.constFind(it.key());
            if (existing != target.constEnd() && existing->asMap()) nested = *existing->asMap();
            mergeInto(nested, *m, now);
            target.insert(it.key(), Value(nested));
        } else {
            target.insert(it.key(), v);
        }
    }
}

// Handles the path part at index and recurses for the rest. The path must have at least one part;
// applyUpdate's split and its check for empty parts see to that.
void setAtPath(Fields& target, const QStringList& parts, qsizetype index, const Value& v,
               Timestamp now) {
    const QString& key = parts[index];
    if (index + 1 == parts.size()) {
        if (v.kind() == Value::Kind::Delete) {
            target.remove(key);
        } else if (v.isTransform()) {
            auto existing = target.constFind(key);
            target.insert(key,
                          resolveTransform(
                              v, existing == target.constEnd() ? nullptr : &existing.value(), now));
        } else {
            // A map given at the end of a path replaces the stored one whole, unlike in a merge,
            // and a field delete inside it throws.
            target.insert(key, resolveNested(v, now));
        }
        return;
    }
    // Works on a copy of the next level, reinserted after the recursion. Setting a.b to 1 where a
    // holds 5 turns a into {b: 1}.
    Fields nested;
    auto existing = target.constFind(key);
    if (existing != target.constEnd() && existing->asMap())
        nested = *existing->asMap();
    else if (v.kind() == Value::Kind::Delete)
        return;  // nothing to delete below a missing map
    setAtPath(nested, parts, index + 1, v, now);
    target.insert(key, Value(nested));
}

}  // namespace

bool matchesFilter(const Filter& f, const QString& id, const Fields& data) {
    Value idHolder;
    // Every case tests v first, so a missing field matches no operator, not even NotEqual or
    // NotIn.
    const Value* v = fieldOf(f.field, id, data, idHolder);
    switch (f.op) {
        case FilterOp::Equal:
            return v && valuesEqual(*v, f.value);
        case FilterOp::NotEqual:
            return v && !v->isNull() && !valuesEqual(*v, f.value);
        case FilterOp::Less:
            return v && sameKindClass(*v, f.value) && compareValues(*v, f.value) < 0;
        case FilterOp::LessOrEqual:
            return v && sameKindClass(*v, f.value) && compareValues(*v, f.value) <= 0;
        case FilterOp::Greater:
            return v && sameKindClass(*v, f.value) && compareValues(*v, f.value) > 0;
        case FilterOp::GreaterOrEqual:
            return v && sameKindClass(*v, f.value) && compareValues(*v, f.value) >= 0;
        case FilterOp::ArrayContains:
            return v && v->asArray() && arrayHas(*v->asArray(), f.value);
        case FilterOp::ArrayContainsAny: {
            if (!v || !v->asArray()) return false;
            for (const Value& want : f.value.toArray()) {
                if (arrayHas(*v->asArray(), want)) return true;
            }
            return false;
        }
        case FilterOp::In:
            // The filter's value is the list here and the field is the element sought, the reverse
            // of ArrayContains.
            return v && arrayHas(f.value.toArray(), *v);
        case FilterOp::NotIn:
            return v && !v->isNull() && !arrayHas(f.value.toArray(), *v);
    }
    return false;
}

bool matchesAll(const QueryData& query, const QString& id, const Fields& data) {
    for (const Filter& f : query.filters) {
        if (!matchesFilter(f, id, data)) return false;
    }
    return true;
}

QList<OrderBy> effectiveOrders(const QueryData& query) {
    if (!query.orders.isEmpty()) return query.orders;
    // The first qualifying filter decides: status == "x" with age > 18 sorts by age ascending. An
    // id inequality needs no entry, since compareForOrder falls back to the id.
    for (const Filter& f : query.filters) {
        if (isInequality(f.op) && f.field != QLatin1String(kDocumentId))
            return {OrderBy{f.field, false}};
    }
    return {};
}

bool hasOrderFields(const QList<OrderBy>& orders, const Fields& data) {
    for (const OrderBy& o : orders) {
        if (o.field != QLatin1String(kDocumentId) && !lookupField(data, o.field)) return false;
    }
    return true;
}

int compareForOrder(const QList<OrderBy>& orders, const QString& idA, const Fields& a,
                    const QString& idB, const Fields& b) {
    // Two holders, because both pointers are in use at once; a shared one would make every pair of
    // ids compare equal.
    Value ha, hb;
    for (const OrderBy& o : orders) {
        const Value* va = fieldOf(o.field, idA, a, ha);
        const Value* vb = fieldOf(o.field, idB, b, hb);
        int c = compareValues(va ? *va : Value(), vb ? *vb : Value());
        if (c != 0) return o.descending ? -c : c;
    }
    // With equal ages under a descending age order, document "b" comes before "a". Without orders,
    // ids ascend.
    const bool descending = !orders.isEmpty() && orders.last().descending;
    const int c = compareValues(Value(idA), Value(idB));
    return descending ? -c : c;
}

Fields applySet(const Fields& data, Timestamp now) {
    return resolveFields(data, now, false);
}

Fields applyMerge(const Fields& old, const Fields& data, Timestamp now) {
    Fields result = old;
    mergeInto(result, data, now);
    return result;
}

Fields applyUpdate(const Fields& old, const Fields& dottedFields, Timestamp now) {
    Fields result = old;
    for (auto it = dottedFields.begin(); it != dottedFields.end(); ++it) {
        // Splitting keeps empty parts, so "a..b", ".a" and an empty key are all refused. Throwing
        // midway discards only the copy, leaving old as it was.
        const QStringList parts = it.key().split(u'.');
        for (const QString& p : parts) {
            if (p.isEmpty()) {
                throw BackendError(QString::fromLatin1(code::kInvalidArgument),
                                   QStringLiteral("Invalid field path \"%1\".").arg(it.key()));
            }
        }
        setAtPath(result, parts, 0, *it, now);
    }
    return result;
}

}  // namespace backend::local
