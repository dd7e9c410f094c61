#pragma once

#include <QList>
#include <QString>

#include "backend/query.h"
#include "backend/value.h"

namespace backend::local {

// Query semantics, shared by the planner, the listeners and the rules.
[[nodiscard]] bool matchesFilter(const Filter& filter, const QString& id, const Fields& data);
[[nodiscard]] bool matchesAll(const QueryData& query, const QString& id, const Fields& data);

// The orders a query sorts by: its own, or the field of an inequality filter when it has
// none (as the hosted database does). Ties always go by document id, in the direction of
// the last order.
[[nodiscard]] QList<OrderBy> effectiveOrders(const QueryData& query);
[[nodiscard]] bool hasOrderFields(const QList<OrderBy>& orders, const Fields& data);
[[nodiscard]] int compareForOrder(const QList<OrderBy>& orders, const QString& idA, const Fields& a,
                                  const QString& idB, const Fields& b);

// The document a write leaves; transforms resolved with `now` as the server time.
// Throws BackendError(invalid-argument) for a field delete inside a plain set.
[[nodiscard]] Fields applySet(const Fields& data, Timestamp now);
[[nodiscard]] Fields applyMerge(const Fields& old, const Fields& data, Timestamp now);
[[nodiscard]] Fields applyUpdate(const Fields& old, const Fields& dottedFields, Timestamp now);

}  // namespace backend::local
