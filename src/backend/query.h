#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <functional>

#include "backend/snapshots.h"
#include "backend/value.h"
#include "base/stream.h"
#include "base/subscription.h"

namespace backend {

class Firestore;

enum class FilterOp {
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    ArrayContains,
    ArrayContainsAny,
    In,
    NotIn,
};

// The field name that filters and orders by document id.
inline constexpr char kDocumentId[] = "__name__";

struct Filter {
    QString field;  // dotted path, or kDocumentId
    FilterOp op;
    Value value;
};

struct OrderBy {
    QString field;
    bool descending = false;
};

// What a query asks, as engines read it.
struct QueryData {
    QString collectionPath;
    QList<Filter> filters;
    QList<OrderBy> orders;
    int limit = -1;  // -1: no limit
    // Set when a builder step was refused (e.g. an in-list of more than 30 values); running
    // the query then fails with invalid-argument before anything is read.
    QString invalidReason;
};

// An immutable query over one collection; each builder returns a new query.
class Query {
public:
    Query() = default;
    Query(Firestore* firestore, QueryData data) : firestore_(firestore), data_(std::move(data)) {}

    [[nodiscard]] Query where(const QString& field, FilterOp op, const Value& value) const;
    [[nodiscard]] Query whereEqualTo(const QString& field, const Value& value) const {
        return where(field, FilterOp::Equal, value);
    }
    [[nodiscard]] Query whereArrayContains(const QString& field, const Value& value) const {
        return where(field, FilterOp::ArrayContains, value);
    }
    [[nodiscard]] Query whereGreaterThan(const QString& field, const Value& value) const {
        return where(field, FilterOp::Greater, value);
    }
    [[nodiscard]] Query whereIn(const QString& field, const Array& values) const {
        return where(field, FilterOp::In, Value(values));
    }
    [[nodiscard]] Query whereDocumentIdIn(const QStringList& ids) const {
        return where(QString::fromLatin1(kDocumentId), FilterOp::In, Value(ids));
    }
    [[nodiscard]] Query orderBy(const QString& field, bool descending = false) const;
    [[nodiscard]] Query limit(int count) const;

    [[nodiscard]] QCoro::Task<QuerySnapshot> get() const;
    // The current result first, then every changed result; errors are reported and the
    // listening goes on.
    [[nodiscard]] base::Subscription listen(
        std::function<void(const QuerySnapshot&)> onData,
        std::function<void(std::exception_ptr)> onError = {}) const;
    [[nodiscard]] base::Stream<QuerySnapshot> snapshots() const;
    // The number of matching documents (at most the limit), counted without reading them
    // where an index serves the query's shape.
    [[nodiscard]] QCoro::Task<qint64> count() const;
    // The count first, then every changed count.
    [[nodiscard]] base::Stream<qint64> countSnapshots() const;

    [[nodiscard]] const QueryData& data() const { return data_; }
    [[nodiscard]] Firestore* firestore() const { return firestore_; }

protected:
    Firestore* firestore_ = nullptr;
    QueryData data_;
};

}  // namespace backend
