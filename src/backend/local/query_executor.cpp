/*
 * Reads the documents a plan asks for in stages: a visit by ids, index entries or the whole
 * collection, then a sieve for view, filters and limit, then a sort and cut if the visit was not
 * in result order. A count takes the same path unless the plan lets SQL count entries or rows. An
 * index the plan calls for is made before it is read, and a visit passes over documents that do
 * not decode.
 */
#include "backend/local/query_executor.h"

#include <QSet>
#include <algorithm>

#include "backend/local/decoded_cache.h"
#include "backend/local/evaluation.h"
#include "backend/local/sqlite.h"
#include "backend/local/store_schema.h"
#include "backend/path.h"

namespace backend::local {
namespace {

// The walks of an index's entries (with their documents) and of a collection, either way.
constexpr char kWalkIndexUp[] =
    "SELECT i.id, d.version, d.data FROM idx i JOIN docs d ON d.parent = i.parent AND d.id = "
    "i.id WHERE i.parent = ?1 AND i.field = ?2 AND i.key >= ?3 AND i.key < ?4 ORDER BY i.key ASC, "
    "i.id ASC";
// The id runs down together with the key, so documents with equal keys come in the order's own
// direction and a limit can end the walk without a sort.
constexpr char kWalkIndexDown[] =
    "SELECT i.id, d.version, d.data FROM idx i JOIN docs d ON d.parent = i.parent AND d.id = "
    "i.id WHERE i.parent = ?1 AND i.field = ?2 AND i.key >= ?3 AND i.key < ?4 ORDER BY i.key "
    "DESC, i.id DESC";
constexpr char kScanUp[] = "SELECT id, version, data FROM docs WHERE parent = ?1 ORDER BY id ASC";
constexpr char kScanDown[] =
    "SELECT id, version, data FROM docs WHERE parent = ?1 ORDER BY id DESC";

// What a visit keeps: the reader's view of each document that the plan's filters and order
// accept, up to the limit when the visit comes in the result's order.
class Kept final {
public:
    Kept(const QueryPlan& plan, const ReaderView& view) : plan_(plan), view_(view) {}

    // Whether the visit goes on.
    bool offer(ResultDoc doc) {
        // The view's fields replace the stored ones before the filters run, so a filter judges the
        // value the reader sees. A withheld document answers true: it is dropped and the visit
        // goes on.
        if (view_) {
            std::optional<Fields> seen = view_(doc.id, doc.data);
            if (!seen) return true;
            doc.data = std::move(*seen);
        }
        for (const Filter& f : plan_.filters) {
            if (!matchesFilter(f, doc.id, doc.data)) return true;
        }
        if (!hasOrderFields(plan_.orders, doc.data)) return true;
        docs_.append(std::move(doc));
        return !full();
    }
    // Ending early is right only in result order, as otherwise a later document could sort before
    // those kept. With a limit of 10 the tenth kept document ends the visit; a negative limit
    // never does.
    [[nodiscard]] bool full() const {
        return plan_.inOrder && plan_.limit >= 0 && docs_.size() >= plan_.limit;
    }

    QList<ResultDoc> take() {
        if (!plan_.inOrder) {
            const QList<OrderBy>& orders = plan_.orders;
            std::sort(docs_.begin(), docs_.end(), [&](const ResultDoc& a, const ResultDoc& b) {
                return compareForOrder(orders, a.id, a.data, b.id, b.data) < 0;
            });
            if (plan_.limit >= 0 && docs_.size() > plan_.limit) docs_.resize(plan_.limit);
        }
        return std::move(docs_);
    }

private:
    // Held by reference: the plan and view must outlive this object, as the arguments of rows do.
    const QueryPlan& plan_;
    const ReaderView& view_;
    QList<ResultDoc> docs_;
};

}  // namespace

QueryExecutor::QueryExecutor(Database& db, StoreSchema& schema, DecodedCache& cache)
    : db_(db), schema_(schema), cache_(cache) {}

std::optional<StoredDoc> QueryExecutor::stored(const QString& collection, const QString& id,
                                               OnDamaged onDamaged) {
    Statement& st = db_.cached("SELECT version, data FROM docs WHERE parent = ?1 AND id = ?2");
    st.bind(1, collection).bind(2, id);
    StatementReset guard{st};
    if (!st.step()) return std::nullopt;
    const qint64 version = st.columnInt(0);
    const QString path = path::join(collection, id);
    if (onDamaged == OnDamaged::Throw)
        return StoredDoc{cache_.decode(path, version, st.columnBlobView(1)), version};
    const Fields* data = cache_.decodeOrSkip(path, version, st.columnBlobView(1));
    if (data) return StoredDoc{*data, version};
    if (onDamaged == OnDamaged::Skip) return std::nullopt;
    // Keeps the stored version, so the caller can tell a damaged document from an absent one,
    // which gives nullopt.
    return StoredDoc{Fields(), version};
}

QList<ResultDoc> QueryExecutor::rows(const QueryPlan& plan, const ReaderView& view) {
    // The sieve keeps a document before it looks at the limit, so in result order a limit of 0
    // would still let one through.
    if (plan.limit == 0) return {};
    if (plan.makesIndex) schema_.ensureIndex(plan.collection, plan.index);
    const QString& parent = plan.collection;
    Kept kept(plan, view);
    // Fetches documents by id, in the order given.
    auto fetch = [&](const QStringList& ids) {
        for (const QString& id : ids) {
            std::optional<StoredDoc> d = stored(parent, id, OnDamaged::Skip);
            if (d && !kept.offer(ResultDoc{id, d->version, std::move(d->data)})) return;
        }
    };
    // Offers the (id, version, data) rows of a walk.
    auto walk = [&](Statement& st) {
        StatementReset guard{st};
        while (st.step()) {
            const QString id = st.columnText(0);
            const qint64 version = st.columnInt(1);
            const Fields* data =
                cache_.decodeOrSkip(path::join(parent, id), version, st.columnBlobView(2));
            if (data && !kept.offer(ResultDoc{id, version, *data})) return;
        }
    };

    switch (plan.read) {
        case QueryPlan::Read::ById:
            fetch(plan.ids);
            break;
        case QueryPlan::Read::IndexKeys: {
            // A document can be listed under several keys: one whose array holds both a and b
            // comes up twice when both are asked for. The set lets its id in once.
            QStringList ids;
            QSet<QString> listed;
            // Sorted by id because a plan with one key and no orders counts as in result order and
            // is not sorted later.
            Statement& st = db_.cached(
                "SELECT id FROM idx WHERE parent = ?1 AND field = ?2 AND key = ?3 ORDER BY id");
            for (const QByteArray& key : plan.keys) {
                st.bind(1, parent).bind(2, plan.index).bindBlob(3, key);
                // Resets the statement at the end of each turn, as SQLite refuses new bindings on
                // one still being stepped.
                StatementReset guard{st};
                while (st.step()) {
                    QString id = st.columnText(0);
                    if (!listed.contains(id)) {
                        listed.insert(id);
                        ids.append(std::move(id));
                    }
                }
            }
            fetch(ids);
            break;
        }
        case QueryPlan::Read::IndexRange: {
            Statement& st = db_.cached(plan.descending ? kWalkIndexDown : kWalkIndexUp);
            st.bind(1, parent).bind(2, plan.index).bindBlob(3, plan.lower).bindBlob(4, plan.upper);
            walk(st);
            break;
        }
        case QueryPlan::Read::Scan: {
            Statement& st = db_.cached(plan.descending ? kScanDown : kScanUp);
            st.bind(1, parent);
            walk(st);
            break;
        }
    }
    return kept.take();
}

qint64 QueryExecutor::count(const QueryPlan& plan, const ReaderView& view) {
    // The planner counts from an index only for a reader without a view.
    if (!plan.countFromIndex) return rows(plan, view).size();
    const qint64 n = countEntries(plan);
    // With 120 entries and a limit of 50 the answer is 50; a negative limit leaves 120.
    return plan.limit >= 0 ? std::min<qint64>(n, plan.limit) : n;
}

qint64 QueryExecutor::countEntries(const QueryPlan& plan) {
    if (plan.read == QueryPlan::Read::Scan) {
        Statement& all = db_.cached("SELECT count(*) FROM docs WHERE parent = ?1");
        all.bind(1, plan.collection);
        StatementReset guard{all};
        return all.step() ? all.columnInt(0) : 0;
    }
    if (plan.makesIndex) schema_.ensureIndex(plan.collection, plan.index);
    // Filters that contradict each other, such as above 5 and below 3, leave the lower bound at or
    // past the upper one, and no entry can lie between.
    if (plan.lower >= plan.upper) return 0;
    Statement& st = db_.cached(
        "SELECT count(*) FROM idx WHERE parent = ?1 AND field = ?2 AND key >= ?3 AND key < ?4");
    st.bind(1, plan.collection).bind(2, plan.index).bindBlob(3, plan.lower).bindBlob(4, plan.upper);
    StatementReset guard{st};
    return st.step() ? st.columnInt(0) : 0;
}

}  // namespace backend::local
