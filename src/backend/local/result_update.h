#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "backend/local/result_list.h"
#include "backend/query.h"
#include "backend/value.h"

namespace backend::local {

// What a listened result does with one commit's changed documents.
enum class ResultUpdate {
    Unchanged,
    Changed,
    // A limited result lost members it cannot replace from what it holds: run the query again.
    NeedsRerun,
};

// Brings a query's current result (in the query's order) up to date with changed documents
// of its collection: id -> the document now, or none when deleted. A changed document that
// no longer matches leaves; one that matches enters, or moves to its place. `ids` (the ids of
// the result) follows. The cost grows with the changes, not with the result, but for one
// pass over the result when a change touches a document already in it; only the pieces of the
// result that change are copied.
[[nodiscard]] ResultUpdate applyChanges(const QueryData& query, const QList<OrderBy>& orders,
                                        ResultList& result, QSet<QString>& ids,
                                        const QHash<QString, std::optional<ResultDoc>>& changes);

}  // namespace backend::local
