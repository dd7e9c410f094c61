#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "backend/query.h"

namespace backend::local {

// Index names: a field ("a.b"), "field[]" for the elements of an array field, or
// "equality|order" for a composite of an equality index and an order field, whose key is the
// equality key followed by the order key (keys are self-delimiting, so one equality value's
// entries sort together in the order field's order).
[[nodiscard]] QString arrayIndexName(const QString& field);
[[nodiscard]] QString compositeIndexName(const QString& equalityIndex, const QString& orderField);

// The field indexes of the store, as the planner sees them.
class IndexCatalogue {
public:
    virtual ~IndexCatalogue() = default;
    // The indexes a collection has: those of the program and those earlier queries made.
    [[nodiscard]] virtual QSet<QString> indexesOf(const QString& collection) const = 0;
    // How many entries an index holds under the keys, each key counted up to `cap`. Asking
    // about a field that has no index yet makes it (indexes are made on first use).
    [[nodiscard]] virtual qint64 entries(const QString& collection, const QString& index,
                                         const QList<QByteArray>& keys, qint64 cap) = 0;
};

// How one query is read: which documents are visited and in which order, and what is left to
// apply to them. The executor runs it.
struct QueryPlan {
    enum class Read {
        ById,        // the documents an id filter names
        IndexKeys,   // the documents an index lists under some keys
        IndexRange,  // a walk of an index between two keys
        Scan,        // a walk of the whole collection in id order
    };
    Read read = Read::Scan;
    QString collection;
    QStringList ids;          // ById
    QString index;            // IndexKeys, IndexRange
    QList<QByteArray> keys;   // IndexKeys
    QByteArray lower;         // IndexRange: the keys in [lower, upper)
    QByteArray upper;         //
    bool descending = false;  // IndexRange, Scan: the walk's direction
    bool makesIndex = false;  // the index is made on this first use
    // The result's order and limit (-1: none).
    QList<OrderBy> orders;
    int limit = -1;
    // Whether the visit comes in the result's order, so that it stops at the limit; else what
    // it keeps is sorted and cut to the limit.
    bool inOrder = false;
    // Applied to each document after the reader's view: the query's filters but those the
    // read answers exactly. A document that lacks an order field is left out as well.
    QList<Filter> filters;
    // A count taken from index entries (or the collection's rows) alone, reading no document.
    bool countFromIndex = false;
};

struct PlanOptions {
    // Whether the plan is for a count, which may then come from an index alone.
    bool count = false;
    // Whether the reader sees the documents through a view: filters, order and counts then
    // apply to the views, never to index entries alone.
    bool viewed = false;
    // Whether the plan may have an index made; without, only existing indexes are read and a
    // query that none serves is a scan (the rules' lookups make no index).
    bool makesIndexes = true;
};

// The one place that decides how a query is read. An order leaves out the documents that lack
// its field; values of different kinds order by kind, null lowest (the index keys' order); no
// order is ascending id. An ordered, limited query walks an index and stops at its limit,
// never reading its whole collection.
[[nodiscard]] QueryPlan planQuery(const QueryData& query, IndexCatalogue& catalogue,
                                  const PlanOptions& options = {});

}  // namespace backend::local
