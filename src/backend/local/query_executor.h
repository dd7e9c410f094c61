#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "backend/local/query_plan.h"
#include "backend/local/result_doc.h"
#include "backend/local/stored_doc.h"
#include "backend/value.h"

namespace backend::local {

class Database;
class DecodedCache;
class StoreSchema;

// One reader's view of a document of the collection being read (by id): none when it is
// withheld. An empty function: documents are served as stored.
using ReaderView = std::function<std::optional<Fields>(const QString& id, const Fields& data)>;

// Runs any query plan against the store, and reads single stored documents past the rules.
// Each visited document goes through the reader's view first, then the plan's filters, order
// and limit.
class QueryExecutor final {
public:
    QueryExecutor(Database& db, StoreSchema& schema, DecodedCache& cache);

    // What reading a document that does not decode gives: the error (a single read), nothing
    // (queries, indexes: it is passed over) or an empty document that a write replaces.
    enum class OnDamaged { Throw, Skip, Empty };
    [[nodiscard]] std::optional<StoredDoc> stored(const QString& collection, const QString& id,
                                                  OnDamaged onDamaged = OnDamaged::Throw);

    [[nodiscard]] QList<ResultDoc> rows(const QueryPlan& plan, const ReaderView& view = {});
    [[nodiscard]] qint64 count(const QueryPlan& plan, const ReaderView& view = {});

private:
    [[nodiscard]] qint64 countEntries(const QueryPlan& plan);

    Database& db_;
    StoreSchema& schema_;
    DecodedCache& cache_;
};

}  // namespace backend::local
