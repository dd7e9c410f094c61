#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <utility>

#include "backend/local/rules.h"
#include "backend/local/store_policy.h"
#include "backend/value.h"

namespace backend {
struct QueryData;
}

namespace backend::local {

// One request as the store's access checker takes it.
struct AccessRequest {
    Access kind = Access::Get;
    QString path;                      // a document's; a List's collection
    const QueryData* query = nullptr;  // a List's constraints (a query, its count, a live query)
    const Identity* identity = nullptr;
    const Fields* before = nullptr;  // the stored document of a get or write; null when missing
    const Fields* after = nullptr;   // what a write leaves; null for reads and deletes
};

// How the checker reads the store past the rules.
struct StoreReads {
    StoredLookup get;
    StoredLookup getAfter;  // as a batch being checked leaves the store; empty: as `get`
    std::function<QList<std::pair<QString, Fields>>(const QString& collection, const QString& field,
                                                    const Value& value, int limit)>
        findWhere;
};

// The one place that decides whether a request goes ahead, for gets, lists, counts, live
// queries and every document of a write. A List is decided before anything is read, from its
// path, the caller and its constraints: its answer is the same whatever the collection holds.
// Throws BackendError(permission-denied) when the policy refuses.
void checkAccess(const AccessRequest& request, const StorePolicy& policy, const StoreReads& reads);

}  // namespace backend::local
