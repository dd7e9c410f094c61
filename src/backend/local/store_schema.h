#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "backend/local/query_plan.h"
#include "backend/local/store_policy.h"
#include "backend/value.h"

namespace backend::local {

class Database;
class DecodedCache;

// The store's tables and its field indexes: the documents, the index entries, the index
// definitions (of the program's indexes, kept in every collection of an id, and those made on
// a collection's first query that needs one), the change log and the commit counter. Another
// process may make an index at any time: the definitions are read again when the store's
// index version moved.
class StoreSchema final : public IndexCatalogue {
public:
    // Creates the tables a store lacks and reads the index definitions.
    StoreSchema(Database& db, DecodedCache& cache);

    // Makes the program's indexes that the store lacks, indexing what it holds.
    void createProgramIndexes(const QList<ProgramIndex>& indexes);
    void refreshIfChanged();
    // Makes the index of a field in one collection unless it has it.
    void ensureIndex(const QString& collection, const QString& index);
    // The index entries of one document go from what `before` had to what `after` has (null:
    // missing), within the commit's transaction.
    void writeIndexRows(const QString& collection, const QString& id, const Fields* before,
                        const Fields* after);

    [[nodiscard]] QSet<QString> indexesOf(const QString& collection) const override;
    [[nodiscard]] qint64 entries(const QString& collection, const QString& index,
                                 const QList<QByteArray>& keys, qint64 cap) override;

private:
    void createTables();
    void loadDefinitions();

    Database& db_;
    DecodedCache& cache_;
    QHash<QString, QSet<QString>> indexDefs_;  // collection path -> its indexes
    QHash<QString, QSet<QString>> groupDefs_;  // collection id -> indexes in every such collection
    qint64 indexVersion_ = -1;
};

}  // namespace backend::local
