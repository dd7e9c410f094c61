/*
 * Creates the store's tables and keeps idx, which leads from field values to document ids, in step
 * with docs. Definitions stand in idx_defs for one collection path and in idx_group_defs for every
 * collection with the same last segment. Both are mirrored in memory, and the idx_version counter
 * in meta tells when that copy is out of date. A new index is filled from the stored documents,
 * and later changes go through writeIndexRows. Both derive their rows with indexEntries, so the
 * rows of a document's earlier state can be found again and deleted.
 */
#include "backend/local/store_schema.h"

#include <QPair>

#include "backend/local/codec.h"
#include "backend/local/decoded_cache.h"
#include "backend/local/sqlite.h"
#include "backend/path.h"

namespace backend::local {
namespace {

// The index keys of one field, or of the elements of an array field ("field[]").
QList<QByteArray> fieldKeys(const QString& field, const Fields& data) {
    // Stays empty for a missing field, so such a document has no row in that index and a search
    // through it does not meet the document.
    QList<QByteArray> out;
    if (field.endsWith(QLatin1String("[]"))) {
        // "tags[]" without its last two characters is the field "tags". A value that is not an
        // array gives no keys.
        const Value* v = lookupField(data, field.left(field.size() - 2));
        if (!v || !v->asArray()) return out;
        for (const Value& e : *v->asArray()) out.append(indexKey(e));
    } else if (const Value* v = lookupField(data, field)) {
        out.append(indexKey(*v));
    }
    return out;
}

// The index entries (index, key) of a document for the given indexes.
QSet<QPair<QString, QByteArray>> indexEntries(const QSet<QString>& indexes, const Fields& data) {
    // As a set, an array that holds the same element twice gives one entry, matching the primary
    // key of idx.
    QSet<QPair<QString, QByteArray>> out;
    for (const QString& index : indexes) {
        const qsizetype bar = index.indexOf(u'|');
        if (bar < 0) {
            for (const QByteArray& key : fieldKeys(index, data)) out.insert({index, key});
            continue;
        }
        const QList<QByteArray> order = fieldKeys(index.mid(bar + 1), data);
        // A document without the order field gets no entry here, even when it has the equality
        // field.
        if (order.isEmpty()) continue;
        // The two keys are joined, equality first, so entries with the same equality value share a
        // prefix. For "tags[]|at" with tags [x, y] and at 5 there are two entries: x's key and y's
        // key, each followed by the key of 5.
        for (const QByteArray& key : fieldKeys(index.left(bar), data))
            out.insert({index, key + order.first()});
    }
    return out;
}

}  // namespace

StoreSchema::StoreSchema(Database& db, DecodedCache& cache) : db_(db), cache_(cache) {
    // The tables come first, since loading the definitions reads three of them.
    createTables();
    loadDefinitions();
}

void StoreSchema::createTables() {
    WriteTransaction tx(db_);
    db_.exec(
        "CREATE TABLE IF NOT EXISTS docs(parent TEXT NOT NULL, id TEXT NOT NULL, version INTEGER "
        "NOT NULL, "
        "data BLOB NOT NULL, PRIMARY KEY(parent, id)) WITHOUT ROWID");
    // The id closes the primary key, so documents with equal values each keep a row, and rows of
    // one index lie in key order.
    db_.exec(
        "CREATE TABLE IF NOT EXISTS idx(parent TEXT NOT NULL, field TEXT NOT NULL, key BLOB NOT "
        "NULL, "
        "id TEXT NOT NULL, PRIMARY KEY(parent, field, key, id)) WITHOUT ROWID");
    db_.exec(
        "CREATE TABLE IF NOT EXISTS idx_defs(parent TEXT NOT NULL, field TEXT NOT NULL, "
        "PRIMARY KEY(parent, field)) WITHOUT ROWID");
    db_.exec(
        "CREATE TABLE IF NOT EXISTS idx_group_defs(collection_id TEXT NOT NULL, field TEXT NOT "
        "NULL, "
        "PRIMARY KEY(collection_id, field)) WITHOUT ROWID");
    // prior: the version a commit found (0: none); before: that document, for live counts.
    db_.exec(
        "CREATE TABLE IF NOT EXISTS changes(seq INTEGER NOT NULL, path TEXT NOT NULL, prior "
        "INTEGER, before BLOB)");
    // CREATE TABLE IF NOT EXISTS leaves an existing table's columns alone, so an older one has to
    // be looked at. Column 1 of table_info is the column's name.
    bool hasPrior = false;
    {
        Statement columns = db_.prepare("PRAGMA table_info(changes)");
        while (columns.step())
            hasPrior = hasPrior || columns.columnText(1) == QLatin1String("prior");
    }
    // One test serves both columns, because they are added together in this transaction.
    if (!hasPrior) {
        // A store of an earlier version: its rows say nothing of what they replaced.
        db_.exec("ALTER TABLE changes ADD COLUMN prior INTEGER");
        db_.exec("ALTER TABLE changes ADD COLUMN before BLOB");
    }
    db_.exec(
        "CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v INTEGER NOT NULL) WITHOUT ROWID");
    // IGNORE keeps the counters of a store that already has them; setting them back to 0 would
    // make a changed set of indexes look unchanged.
    db_.exec("INSERT OR IGNORE INTO meta(k, v) VALUES('seq', 0), ('idx_version', 0)");
    tx.commit();
}

void StoreSchema::createProgramIndexes(const QList<ProgramIndex>& indexes) {
    // Read before the write transaction, which is then not needed when nothing is missing. Another
    // connection may add the same definitions in between, which the OR IGNORE inserts below
    // tolerate.
    QSet<QPair<QString, QString>> present;
    {
        Statement defs = db_.prepare("SELECT collection_id, field FROM idx_group_defs");
        while (defs.step()) present.insert({defs.columnText(0), defs.columnText(1)});
    }
    QHash<QString, QSet<QString>> missing;
    for (const ProgramIndex& ix : indexes) {
        if (!present.contains({ix.collectionId, ix.field}))
            missing[ix.collectionId].insert(ix.field);
    }
    if (!missing.isEmpty()) {
        // A new store has nothing to index; an upgraded one indexes what it holds, once.
        WriteTransaction tx(db_);
        Statement def = db_.prepare(
            "INSERT OR IGNORE INTO idx_group_defs(collection_id, field) VALUES(?1, ?2)");
        // Matches a root collection of that id or a path ending in it. For "messages" the last
        // nine characters must be "/messages", so chats/a/messages is found and
        // chats/a/oldmessages is not.
        Statement docs = db_.prepare(
            "SELECT parent, id, data FROM docs WHERE parent = ?1 OR (length(parent) > length(?1) "
            "AND substr(parent, -length(?1) - 1) = '/' || ?1)");
        Statement ins =
            db_.prepare("INSERT OR IGNORE INTO idx(parent, field, key, id) VALUES(?1, ?2, ?3, ?4)");
        for (auto it = missing.begin(); it != missing.end(); ++it) {
            // All missing fields of a collection id are defined first, then one pass over its
            // documents fills them together.
            for (const QString& field : *it) def.bind(1, it.key()).bind(2, field).exec();
            docs.bind(1, it.key());
            while (docs.step()) {
                const QString parent = docs.columnText(0);
                const QString id = docs.columnText(1);
                Fields data;
                try {
                    data = decodeFields(docs.columnBlobView(2));
                } catch (const std::exception&) {
                    continue;  // a damaged document has nothing to index
                }
                for (const auto& entry : indexEntries(*it, data)) {
                    ins.bind(1, parent)
                        .bind(2, entry.first)
                        .bindBlob(3, entry.second)
                        .bind(4, id)
                        .exec();
                }
            }
            docs.reset();
        }
        // Tells other connections, at their next refreshIfChanged, to load the definitions again.
        db_.exec("UPDATE meta SET v = v + 1 WHERE k = 'idx_version'");
        tx.commit();
    }
    // Runs even when nothing was missing, so the copy in memory also takes up what others have
    // added.
    loadDefinitions();
}

void StoreSchema::loadDefinitions() {
    indexDefs_.clear();
    groupDefs_.clear();
    Statement& defs = db_.cached("SELECT parent, field FROM idx_defs");
    while (defs.step()) indexDefs_[defs.columnText(0)].insert(defs.columnText(1));
    // A cached statement outlives this call, and one left unreset could keep SQLite's read open.
    defs.reset();
    Statement& groups = db_.cached("SELECT collection_id, field FROM idx_group_defs");
    while (groups.step()) groupDefs_[groups.columnText(0)].insert(groups.columnText(1));
    groups.reset();
    Statement& ver = db_.cached("SELECT v FROM meta WHERE k = 'idx_version'");
    if (ver.step()) indexVersion_ = ver.columnInt(0);
    ver.reset();
}

// Compares one number and reads the definition tables again only when it differs, which makes it
// cheap enough to ask inside each write.
void StoreSchema::refreshIfChanged() {
    Statement& ver = db_.cached("SELECT v FROM meta WHERE k = 'idx_version'");
    qint64 v = -1;
    if (ver.step()) v = ver.columnInt(0);
    ver.reset();
    if (v != indexVersion_) loadDefinitions();
}

QSet<QString> StoreSchema::indexesOf(const QString& collection) const {
    // A copy, so uniting it with the group's indexes leaves indexDefs_ as loaded. For
    // chats/a/messages the result joins the indexes of that path with those of "messages".
    QSet<QString> indexes = indexDefs_.value(collection);
    auto group = groupDefs_.constFind(path::lastSegment(collection));
    if (group != groupDefs_.constEnd()) indexes.unite(*group);
    return indexes;
}

void StoreSchema::ensureIndex(const QString& collection, const QString& index) {
    // The usual case ends here, without a write transaction.
    if (indexesOf(collection).contains(index)) return;
    WriteTransaction tx(db_);
    // Looked at again with the write transaction held, when no other connection can change the
    // definitions. One may have added this index since the first check, and the plain INSERT below
    // would then fail on the primary key.
    refreshIfChanged();
    if (indexesOf(collection).contains(index)) return;
    db_.cached("INSERT INTO idx_defs(parent, field) VALUES(?1, ?2)")
        .bind(1, collection)
        .bind(2, index)
        .exec();
    const QSet<QString> only{index};
    Statement& docs = db_.cached("SELECT id, version, data FROM docs WHERE parent = ?1");
    docs.bind(1, collection);
    {
        StatementReset guard{docs};
        Statement& ins =
            db_.cached("INSERT OR IGNORE INTO idx(parent, field, key, id) VALUES(?1, ?2, ?3, ?4)");
        while (docs.step()) {
            const QString id = docs.columnText(0);
            const Fields* data = cache_.decodeOrSkip(path::join(collection, id), docs.columnInt(1),
                                                     docs.columnBlobView(2));
            // A document that gives no fields is left out, and the index is still made for the
            // others.
            if (!data) continue;
            for (const auto& entry : indexEntries(only, *data)) {
                ins.bind(1, collection)
                    .bind(2, entry.first)
                    .bindBlob(3, entry.second)
                    .bind(4, id)
                    .exec();
            }
        }
    }
    db_.exec("UPDATE meta SET v = v + 1 WHERE k = 'idx_version'");
    tx.commit();
    // Memory follows after the commit, so a failure before it leaves the copy as it was. Adding 1
    // matches the stored counter, because refreshIfChanged brought both level in this transaction:
    // 7 in both becomes 8 in both, with no reload.
    indexDefs_[collection].insert(index);
    indexVersion_ += 1;
}

// Sums the rows under the given keys, counting at most `cap` for each: with a cap of 100, three
// keys give up to 300. A document found under two keys, as with array elements, counts twice. The
// first call for an index may write, since it builds it.
qint64 StoreSchema::entries(const QString& collection, const QString& index,
                            const QList<QByteArray>& keys, qint64 cap) {
    ensureIndex(collection, index);
    Statement& count = db_.cached(
        "SELECT count(*) FROM (SELECT 1 FROM idx WHERE parent = ?1 AND field = ?2 AND key = ?3 "
        "LIMIT ?4)");
    qint64 n = 0;
    for (const QByteArray& key : keys) {
        count.bind(1, collection).bind(2, index).bindBlob(3, key).bind(4, cap);
        if (count.step()) n += count.columnInt(0);
        count.reset();
    }
    return n;
}

// Opens no transaction of its own; the rows have to change in the same one as the document, or a
// search would find ids by values they no longer have.
void StoreSchema::writeIndexRows(const QString& collection, const QString& id, const Fields* before,
                                 const Fields* after) {
    // Goes by the definitions in memory, so they have to be current in the caller's transaction.
    // An index unknown here gets no row for this document.
    const QSet<QString> indexes = indexesOf(collection);
    if (indexes.isEmpty()) return;
    const auto was = before ? indexEntries(indexes, *before) : QSet<QPair<QString, QByteArray>>();
    const auto now = after ? indexEntries(indexes, *after) : QSet<QPair<QString, QByteArray>>();
    Statement& del =
        db_.cached("DELETE FROM idx WHERE parent = ?1 AND field = ?2 AND key = ?3 AND id = ?4");
    // Rows found in both states are left alone. From tags [x, y] to [y, z], with an index on
    // "tags[]", x's row is deleted, z's inserted and y's not touched.
    for (const auto& e : was) {
        if (!now.contains(e))
            del.bind(1, collection).bind(2, e.first).bindBlob(3, e.second).bind(4, id).exec();
    }
    Statement& ins =
        db_.cached("INSERT OR IGNORE INTO idx(parent, field, key, id) VALUES(?1, ?2, ?3, ?4)");
    for (const auto& e : now) {
        if (!was.contains(e))
            ins.bind(1, collection).bind(2, e.first).bindBlob(3, e.second).bind(4, id).exec();
    }
}

}  // namespace backend::local
