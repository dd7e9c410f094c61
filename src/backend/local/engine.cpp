#include "backend/local/engine.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "backend/errors.h"
#include "backend/path.h"
#include "backend/local/codec.h"
#include "backend/local/evaluation.h"
#include "backend/local/sqlite.h"
#include "backend/local/write_limits.h"
#include "base/clock.h"
#include "base/environment.h"
#include "base/log.h"

namespace backend::local {
namespace {

constexpr char kDocumentFile[] = "documents.sqlite3";
// Past this many candidates an equality filter is no better than walking the ordered index.
constexpr int kSmallCandidateSet = 2000;
constexpr int kDecodedCacheLimit = 50000;
constexpr qint64 kChangeLogKeep = 20000;
constexpr int kSettleMs = 12;

QHash<QString, std::weak_ptr<Engine>>& registry() {
    static QHash<QString, std::weak_ptr<Engine>> engines;
    return engines;
}

BackendError permissionDenied() {
    return BackendError(QString::fromLatin1(code::kPermissionDenied),
                        QStringLiteral("Missing or insufficient permissions."));
}

Timestamp serverNow() { return Timestamp::fromDateTime(base::Clock::instance().now()); }

bool isEqualityLike(FilterOp op) {
    return op == FilterOp::Equal || op == FilterOp::ArrayContains || op == FilterOp::In ||
           op == FilterOp::ArrayContainsAny;
}

bool isArrayOp(FilterOp op) { return op == FilterOp::ArrayContains || op == FilterOp::ArrayContainsAny; }

QString arrayIndexField(const QString& field) { return field + QStringLiteral("[]"); }

// The index entries (field, key) of a document for the given indexed fields.
QSet<QPair<QString, QByteArray>> indexEntries(const QSet<QString>& fields, const Fields& data) {
    QSet<QPair<QString, QByteArray>> out;
    for (const QString& field : fields) {
        if (field.endsWith(QLatin1String("[]"))) {
            const Value* v = lookupField(data, field.left(field.size() - 2));
            if (!v || !v->asArray()) continue;
            for (const Value& e : *v->asArray()) out.insert({field, indexKey(e)});
        } else if (const Value* v = lookupField(data, field)) {
            out.insert({field, indexKey(*v)});
        }
    }
    return out;
}

// Resets a shared statement however the scope is left.
struct ResetOnExit {
    Statement& st;
    ~ResetOnExit() { st.reset(); }
};

}  // namespace

struct Engine::Listener {
    ListenerId id = 0;
    bool isQuery = false;
    QString path;  // document path, or the collection path of a query
    QueryData query;
    QList<OrderBy> orders;
    IdentityFn who;
    base::Environment::Ref env;  // callbacks run in the environment that listened
    std::function<void(const std::optional<StoredDoc>&)> onDoc;
    std::function<void(const QList<ResultDoc>&)> onQuery;
    ErrorFn onError;

    bool delivered = false;
    QList<QPair<QString, qint64>> signature;
    QSet<QString> ids;
    QString lastError;
    qint64 evaluations = 0;
};

std::shared_ptr<Engine> Engine::open(const QString& folder) {
    QDir().mkpath(folder);
    const QString key = QFileInfo(folder).canonicalFilePath();
    if (auto existing = registry().value(key).lock()) return existing;
    std::shared_ptr<Engine> engine(new Engine(key));
    registry().insert(key, engine);
    return engine;
}

Engine::Engine(QString folder) : folder_(std::move(folder)), rules_(std::make_shared<AllowAllRules>()) {
    db_ = std::make_unique<Database>(folder_ + u'/' + QLatin1String(kDocumentFile));
    db_->exec("PRAGMA journal_mode=WAL");
    db_->exec("PRAGMA synchronous=NORMAL");
    db_->exec("PRAGMA temp_store=MEMORY");
    db_->exec("PRAGMA cache_size=-16000");
    createSchema();
    loadIndexDefs();
    lastDataVersion_ = db_->dataVersion();
    Statement& st = db_->cached("SELECT coalesce(max(rowid), 0) FROM changes");
    if (st.step()) lastChangeRow_ = st.columnInt(0);
    st.reset();
    pollTimer_.setTimerType(Qt::CoarseTimer);
    connect(&pollTimer_, &QTimer::timeout, this, &Engine::poll);
    settleTimer_.setSingleShot(true);
    settleTimer_.setTimerType(Qt::PreciseTimer);
    settleTimer_.setInterval(kSettleMs);
    connect(&settleTimer_, &QTimer::timeout, this, &Engine::poll);
    connect(&logWatcher_, &QFileSystemWatcher::fileChanged, this, [this] {
        if (listeners_.empty()) return;
        poll();
        settleTimer_.start();
        watchLog();  // a log that was reset or re-created is watched again
    });
}

Engine::~Engine() {
    // Subscriptions that outlive their engine find nothing to cancel.
    registry().remove(folder_);
}

const QString& Engine::writeProblem() const { return db_->writeProblem(); }

void Engine::createSchema() {
    WriteTransaction tx(*db_);
    db_->exec(
        "CREATE TABLE IF NOT EXISTS docs(parent TEXT NOT NULL, id TEXT NOT NULL, version INTEGER NOT NULL, "
        "data BLOB NOT NULL, PRIMARY KEY(parent, id)) WITHOUT ROWID");
    db_->exec(
        "CREATE TABLE IF NOT EXISTS idx(parent TEXT NOT NULL, field TEXT NOT NULL, key BLOB NOT NULL, "
        "id TEXT NOT NULL, PRIMARY KEY(parent, field, key, id)) WITHOUT ROWID");
    db_->exec(
        "CREATE TABLE IF NOT EXISTS idx_defs(parent TEXT NOT NULL, field TEXT NOT NULL, "
        "PRIMARY KEY(parent, field)) WITHOUT ROWID");
    db_->exec("CREATE TABLE IF NOT EXISTS changes(seq INTEGER NOT NULL, path TEXT NOT NULL)");
    db_->exec("CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v INTEGER NOT NULL) WITHOUT ROWID");
    db_->exec("INSERT OR IGNORE INTO meta(k, v) VALUES('seq', 0), ('idx_version', 0)");
    tx.commit();
}

void Engine::loadIndexDefs() {
    indexDefs_.clear();
    Statement& defs = db_->cached("SELECT parent, field FROM idx_defs");
    while (defs.step()) indexDefs_[defs.columnText(0)].insert(defs.columnText(1));
    defs.reset();
    Statement& ver = db_->cached("SELECT v FROM meta WHERE k = 'idx_version'");
    if (ver.step()) indexVersion_ = ver.columnInt(0);
    ver.reset();
}

void Engine::refreshIndexDefsIfChanged() {
    Statement& ver = db_->cached("SELECT v FROM meta WHERE k = 'idx_version'");
    qint64 v = -1;
    if (ver.step()) v = ver.columnInt(0);
    ver.reset();
    if (v != indexVersion_) loadIndexDefs();
}

QSet<QString> Engine::indexedFields(const QString& parent) const { return indexDefs_.value(parent); }

void Engine::ensureIndex(const QString& parent, const QString& field) {
    if (indexDefs_.value(parent).contains(field)) return;
    WriteTransaction tx(*db_);
    refreshIndexDefsIfChanged();
    if (indexDefs_.value(parent).contains(field)) return;
    db_->cached("INSERT INTO idx_defs(parent, field) VALUES(?1, ?2)").bind(1, parent).bind(2, field).exec();
    const QSet<QString> only{field};
    Statement& docs = db_->cached("SELECT id, version, data FROM docs WHERE parent = ?1");
    docs.bind(1, parent);
    {
        ResetOnExit guard{docs};
        Statement& ins = db_->cached("INSERT OR IGNORE INTO idx(parent, field, key, id) VALUES(?1, ?2, ?3, ?4)");
        while (docs.step()) {
            const QString id = docs.columnText(0);
            const Fields* data = decodeRow(path::join(parent, id), docs.columnInt(1), docs.columnBlobView(2));
            if (!data) continue;
            for (const auto& entry : indexEntries(only, *data)) {
                ins.bind(1, parent).bind(2, entry.first).bindBlob(3, entry.second).bind(4, id).exec();
            }
        }
    }
    db_->exec("UPDATE meta SET v = v + 1 WHERE k = 'idx_version'");
    tx.commit();
    indexDefs_[parent].insert(field);
    indexVersion_ += 1;
}

void Engine::writeIndexRows(const QString& parent, const QString& id, const Fields* oldData, const Fields* newData) {
    const QSet<QString> fields = indexedFields(parent);
    if (fields.isEmpty()) return;
    const auto before = oldData ? indexEntries(fields, *oldData) : QSet<QPair<QString, QByteArray>>();
    const auto after = newData ? indexEntries(fields, *newData) : QSet<QPair<QString, QByteArray>>();
    Statement& del = db_->cached("DELETE FROM idx WHERE parent = ?1 AND field = ?2 AND key = ?3 AND id = ?4");
    for (const auto& e : before) {
        if (!after.contains(e)) del.bind(1, parent).bind(2, e.first).bindBlob(3, e.second).bind(4, id).exec();
    }
    Statement& ins = db_->cached("INSERT OR IGNORE INTO idx(parent, field, key, id) VALUES(?1, ?2, ?3, ?4)");
    for (const auto& e : after) {
        if (!before.contains(e)) ins.bind(1, parent).bind(2, e.first).bindBlob(3, e.second).bind(4, id).exec();
    }
}

const Fields& Engine::decodeCached(const QString& path, qint64 version, const QByteArray& blob) {
    auto it = cache_.find(path);
    if (it != cache_.end() && it->version == version) return it->data;
    if (cache_.size() >= kDecodedCacheLimit) cache_.clear();
    it = cache_.insert(path, StoredDoc{decodeFields(blob), version});
    return it->data;
}

const Fields* Engine::decodeRow(const QString& path, qint64 version, const QByteArray& blob) {
    try {
        return &decodeCached(path, version, blob);
    } catch (const DamagedDocumentError& e) {
        if (!damagedLogged_.contains(path)) {
            damagedLogged_.insert(path);
            base::log(QStringLiteral("[store] skipping %1: %2").arg(path, QString::fromUtf8(e.what())));
        }
        return nullptr;
    }
}

std::optional<StoredDoc> Engine::readStored(const QString& parent, const QString& id, OnDamaged onDamaged) {
    Statement& st = db_->cached("SELECT version, data FROM docs WHERE parent = ?1 AND id = ?2");
    st.bind(1, parent).bind(2, id);
    ResetOnExit guard{st};
    if (!st.step()) return std::nullopt;
    const qint64 version = st.columnInt(0);
    const QString path = path::join(parent, id);
    if (onDamaged == OnDamaged::Throw) return StoredDoc{decodeCached(path, version, st.columnBlobView(1)), version};
    const Fields* data = decodeRow(path, version, st.columnBlobView(1));
    if (data) return StoredDoc{*data, version};
    if (onDamaged == OnDamaged::Skip) return std::nullopt;
    return StoredDoc{Fields(), version};
}

void Engine::checkRead(const Identity& who, Access access, const QString& path, const Fields* data) {
    if (who.admin) return;
    RuleRequest req;
    req.access = access;
    req.path = path;
    req.segments = path.split(u'/');
    req.identity = &who;
    req.before = data;
    req.get = [this](const QString& p) -> std::optional<Fields> {
        if (!path::isValidDocumentPath(p)) return std::nullopt;
        auto d = readStored(path::parentOf(p), path::lastSegment(p));
        return d ? std::optional<Fields>(d->data) : std::nullopt;
    };
    req.getAfter = req.get;
    req.findWhere = [this](const QString& c, const QString& f, const Value& v, int limit) { return findEqual(c, f, v, limit); };
    if (!rules_->allows(req)) throw permissionDenied();
}

QList<std::pair<QString, Fields>> Engine::findEqual(const QString& parent, const QString& field, const Value& value,
                                                   int limit) {
    QList<std::pair<QString, Fields>> out;
    if (indexedFields(parent).contains(field)) {
        QStringList ids;
        Statement& st = db_->cached("SELECT id FROM idx WHERE parent = ?1 AND field = ?2 AND key = ?3 ORDER BY id");
        st.bind(1, parent).bind(2, field).bindBlob(3, indexKey(value));
        {
            ResetOnExit guard{st};
            while (st.step()) ids << st.columnText(0);
        }
        for (const QString& id : ids) {
            if (out.size() >= limit) break;
            if (auto d = readStored(parent, id, OnDamaged::Skip)) out.append({id, d->data});
        }
        return out;
    }
    Statement& docs = db_->cached("SELECT id, version, data FROM docs WHERE parent = ?1 ORDER BY id");
    docs.bind(1, parent);
    ResetOnExit guard{docs};
    while (out.size() < limit && docs.step()) {
        const QString id = docs.columnText(0);
        const Fields* data = decodeRow(path::join(parent, id), docs.columnInt(1), docs.columnBlobView(2));
        if (!data) continue;
        if (const Value* v = lookupField(*data, field); v && valuesEqual(*v, value)) out.append({id, *data});
    }
    return out;
}

std::optional<StoredDoc> Engine::read(const QString& path, const Identity& who) {
    if (!path::isValidDocumentPath(path)) {
        throw BackendError(QString::fromLatin1(code::kInvalidArgument), QStringLiteral("Invalid document path \"%1\".").arg(path));
    }
    auto doc = readStored(path::parentOf(path), path::lastSegment(path));
    checkRead(who, Access::Get, path, doc ? &doc->data : nullptr);
    return doc;
}

QList<ResultDoc> Engine::query(const QueryData& q, const Identity& who) {
    QList<ResultDoc> docs = queryUnchecked(q);
    if (who.admin || docs.isEmpty()) return docs;
    // A query is refused as a whole when it would return a document the caller may not read.
    // One request serves every result, so a document the rules look at (the chat of a page
    // of messages) is read once per query.
    QHash<QString, std::optional<Fields>> seen;
    RuleRequest req;
    req.access = Access::List;
    req.identity = &who;
    req.segments = q.collectionPath.split(u'/');
    req.segments.append(QString());
    req.get = [this, &seen](const QString& p) -> std::optional<Fields> {
        auto it = seen.find(p);
        if (it == seen.end()) {
            std::optional<Fields> data;
            if (path::isValidDocumentPath(p)) {
                if (auto d = readStored(path::parentOf(p), path::lastSegment(p))) data = d->data;
            }
            it = seen.insert(p, data);
        }
        return *it;
    };
    req.getAfter = req.get;
    req.findWhere = [this](const QString& c, const QString& f, const Value& v, int limit) { return findEqual(c, f, v, limit); };
    for (const ResultDoc& d : docs) {
        req.path = path::join(q.collectionPath, d.id);
        req.segments.last() = d.id;
        req.before = &d.data;
        if (!rules_->allows(req)) throw permissionDenied();
    }
    return docs;
}

QList<ResultDoc> Engine::queryUnchecked(const QueryData& q) {
    if (!q.invalidReason.isEmpty()) throw BackendError(QString::fromLatin1(code::kInvalidArgument), q.invalidReason);
    if (!path::isValidCollectionPath(q.collectionPath)) {
        throw BackendError(QString::fromLatin1(code::kInvalidArgument),
                           QStringLiteral("Invalid collection path \"%1\".").arg(q.collectionPath));
    }
    const QString& parent = q.collectionPath;
    const QList<OrderBy> orders = effectiveOrders(q);
    const QString docId = QString::fromLatin1(kDocumentId);

    auto finish = [&](QList<ResultDoc> candidates) {
        QList<ResultDoc> out;
        for (ResultDoc& d : candidates) {
            if (!matchesAll(q, d.id, d.data)) continue;
            if (!hasOrderFields(orders, d.data)) continue;
            out.append(std::move(d));
        }
        std::sort(out.begin(), out.end(), [&](const ResultDoc& a, const ResultDoc& b) {
            return compareForOrder(orders, a.id, a.data, b.id, b.data) < 0;
        });
        if (q.limit >= 0 && out.size() > q.limit) out.resize(q.limit);
        return out;
    };
    auto fetch = [&](const QStringList& ids) {
        QList<ResultDoc> out;
        for (const QString& id : ids) {
            if (auto d = readStored(parent, id, OnDamaged::Skip)) out.append(ResultDoc{id, d->version, d->data});
        }
        return out;
    };

    // Documents by id.
    for (const Filter& f : q.filters) {
        if (f.field == docId && f.op == FilterOp::In) {
            QStringList ids;
            for (const Value& v : f.value.toArray()) {
                const QString id = v.toString();
                if (v.kind() == Value::Kind::String && path::isValidSegment(id) && !ids.contains(id)) ids.append(id);
            }
            return finish(fetch(ids));
        }
        if (f.field == docId && f.op == FilterOp::Equal) {
            const QString id = f.value.toString();
            return finish(path::isValidSegment(id) ? fetch({id}) : QList<ResultDoc>());
        }
    }

    // The most selective equality-like filter, if any.
    struct Candidate {
        QString field;
        QList<QByteArray> keys;
        qint64 count = 0;
    };
    std::optional<Candidate> best;
    for (const Filter& f : q.filters) {
        if (!isEqualityLike(f.op) || f.field == docId) continue;
        Candidate c;
        c.field = isArrayOp(f.op) ? arrayIndexField(f.field) : f.field;
        if (f.op == FilterOp::In || f.op == FilterOp::ArrayContainsAny) {
            for (const Value& v : f.value.toArray()) c.keys.append(indexKey(v));
        } else {
            c.keys.append(indexKey(f.value));
        }
        ensureIndex(parent, c.field);
        Statement& count = db_->cached(
            "SELECT count(*) FROM (SELECT 1 FROM idx WHERE parent = ?1 AND field = ?2 AND key = ?3 LIMIT ?4)");
        for (const QByteArray& key : c.keys) {
            count.bind(1, parent).bind(2, c.field).bindBlob(3, key).bind(4, qint64(kSmallCandidateSet));
            if (count.step()) c.count += count.columnInt(0);
            count.reset();
        }
        if (!best || c.count < best->count) best = c;
    }

    const bool ordered = !orders.isEmpty() && orders.first().field != docId;
    if (best && (!ordered || best->count < kSmallCandidateSet)) {
        QStringList ids;
        QSet<QString> seen;
        Statement& st = db_->cached("SELECT id FROM idx WHERE parent = ?1 AND field = ?2 AND key = ?3");
        for (const QByteArray& key : best->keys) {
            st.bind(1, parent).bind(2, best->field).bindBlob(3, key);
            ResetOnExit guard{st};
            while (st.step()) {
                QString id = st.columnText(0);
                if (!seen.contains(id)) {
                    seen.insert(id);
                    ids.append(std::move(id));
                }
            }
        }
        return finish(fetch(ids));
    }

    if (ordered) {
        const OrderBy& first = orders.first();
        ensureIndex(parent, first.field);
        // Range and equality filters on the ordered field bound the walk.
        QByteArray lower(1, char(0x00)), upper(1, char(0xff));
        for (const Filter& f : q.filters) {
            if (f.field != first.field) continue;
            const QByteArray key = indexKey(f.value);
            switch (f.op) {
                case FilterOp::Equal:
                    lower = std::max(lower, key);
                    upper = std::min(upper, key + char(0xff));
                    break;
                case FilterOp::Greater:
                case FilterOp::GreaterOrEqual:
                    lower = std::max(lower, key);
                    upper = std::min(upper, kindEndKey(f.value));
                    break;
                case FilterOp::Less:
                case FilterOp::LessOrEqual:
                    lower = std::max(lower, kindStartKey(f.value));
                    upper = std::min(upper, key + char(0xff));
                    break;
                default: break;
            }
        }
        Statement& st = first.descending
                            ? db_->cached("SELECT i.id, d.version, d.data FROM idx i JOIN docs d ON d.parent = i.parent "
                                          "AND d.id = i.id WHERE i.parent = ?1 AND i.field = ?2 AND i.key >= ?3 AND "
                                          "i.key < ?4 ORDER BY i.key DESC, i.id DESC")
                            : db_->cached("SELECT i.id, d.version, d.data FROM idx i JOIN docs d ON d.parent = i.parent "
                                          "AND d.id = i.id WHERE i.parent = ?1 AND i.field = ?2 AND i.key >= ?3 AND "
                                          "i.key < ?4 ORDER BY i.key ASC, i.id ASC");
        st.bind(1, parent).bind(2, first.field).bindBlob(3, lower).bindBlob(4, upper);
        QList<ResultDoc> out;
        {
            ResetOnExit guard{st};
            const bool earlyStop = orders.size() == 1 && q.limit >= 0;
            while (st.step()) {
                const QString id = st.columnText(0);
                const qint64 version = st.columnInt(1);
                const Fields* data = decodeRow(path::join(parent, id), version, st.columnBlobView(2));
                if (!data || !matchesAll(q, id, *data) || !hasOrderFields(orders, *data)) continue;
                out.append(ResultDoc{id, version, *data});
                if (earlyStop && out.size() >= q.limit) break;
            }
        }
        if (orders.size() == 1) return out;
        return finish(std::move(out));
    }

    // A walk over the collection in document-id order.
    const bool descending = !orders.isEmpty() && orders.first().descending;
    Statement& st = descending ? db_->cached("SELECT id, version, data FROM docs WHERE parent = ?1 ORDER BY id DESC")
                               : db_->cached("SELECT id, version, data FROM docs WHERE parent = ?1 ORDER BY id ASC");
    st.bind(1, parent);
    QList<ResultDoc> out;
    ResetOnExit guard{st};
    while (st.step()) {
        const QString id = st.columnText(0);
        const qint64 version = st.columnInt(1);
        const Fields* data = decodeRow(path::join(parent, id), version, st.columnBlobView(2));
        if (!data || !matchesAll(q, id, *data)) continue;
        out.append(ResultDoc{id, version, *data});
        if (q.limit >= 0 && out.size() >= q.limit) break;
    }
    return out;
}

struct Engine::PendingDoc {
    QString path;
    QString parent;
    QString id;
    std::optional<Fields> original;
    qint64 originalVersion = 0;
    std::optional<Fields> result;
};

bool Engine::commit(const QList<Write>& writes, const Identity& who, const QHash<QString, qint64>* expectedVersions) {
    if (!writeProblem().isEmpty()) throw BackendError(QString::fromLatin1(code::kUnavailable), writeProblem());
    for (const Write& w : writes) {
        if (!w.pathValid || !path::isValidDocumentPath(w.path)) {
            throw BackendError(QString::fromLatin1(code::kInvalidArgument),
                               QStringLiteral("Invalid document path \"%1\".").arg(w.path));
        }
        write_limits::checkPath(w.path);
    }
    if (writes.isEmpty()) return true;

    WriteTransaction tx(*db_);
    refreshIndexDefsIfChanged();

    if (expectedVersions) {
        for (auto it = expectedVersions->begin(); it != expectedVersions->end(); ++it) {
            auto current = readStored(path::parentOf(it.key()), path::lastSegment(it.key()), OnDamaged::Empty);
            if ((current ? current->version : 0) != it.value()) return false;  // rolled back
        }
    }

    const Timestamp now = serverNow();
    QList<PendingDoc> pending;
    QHash<QString, qsizetype> indexOf;
    for (const Write& w : writes) {
        auto found = indexOf.find(w.path);
        if (found == indexOf.end()) {
            PendingDoc p;
            p.path = w.path;
            p.parent = path::parentOf(w.path);
            p.id = path::lastSegment(w.path);
            // A document that does not decode can still be replaced or removed.
            if (auto stored = readStored(p.parent, p.id, OnDamaged::Empty)) {
                p.original = stored->data;
                p.originalVersion = stored->version;
            }
            p.result = p.original;
            found = indexOf.insert(w.path, pending.size());
            pending.append(std::move(p));
        }
        PendingDoc& p = pending[*found];
        switch (w.type) {
            case Write::Type::Set: p.result = applySet(w.data, now); break;
            case Write::Type::Merge: p.result = applyMerge(p.result.value_or(Fields()), w.data, now); break;
            case Write::Type::Update:
                if (!p.result) {
                    throw BackendError(QString::fromLatin1(code::kNotFound),
                                       QStringLiteral("No document to update: %1").arg(w.path));
                }
                p.result = applyUpdate(*p.result, w.data, now);
                break;
            case Write::Type::Delete: p.result.reset(); break;
        }
    }

    if (!who.admin) {
        auto before = [this](const QString& p) -> std::optional<Fields> {
            if (!path::isValidDocumentPath(p)) return std::nullopt;
            auto d = readStored(path::parentOf(p), path::lastSegment(p), OnDamaged::Empty);
            return d ? std::optional<Fields>(d->data) : std::nullopt;
        };
        auto after = [&pending, &indexOf, before](const QString& p) -> std::optional<Fields> {
            auto it = indexOf.find(p);
            if (it != indexOf.end()) return pending[*it].result;
            return before(p);
        };
        for (const PendingDoc& p : pending) {
            RuleRequest req;
            req.access = !p.result ? Access::Delete : (p.original ? Access::Update : Access::Create);
            req.path = p.path;
            req.segments = p.path.split(u'/');
            req.identity = &who;
            req.before = p.original ? &*p.original : nullptr;
            req.after = p.result ? &*p.result : nullptr;
            req.get = before;
            req.getAfter = after;
            req.findWhere = [this](const QString& c, const QString& f, const Value& v, int limit) {
                return findEqual(c, f, v, limit);
            };
            if (!rules_->allows(req)) throw permissionDenied();
        }
    }

    // Every document is checked before the first row is written.
    QList<QByteArray> encoded(pending.size());
    for (qsizetype i = 0; i < pending.size(); ++i) {
        const PendingDoc& p = pending[i];
        if (!p.result) continue;
        write_limits::checkDocument(p.path, *p.result);
        encoded[i] = encodeFields(*p.result);
        write_limits::checkEncodedSize(p.path, encoded[i]);
    }

    Statement& seqStmt = db_->cached("UPDATE meta SET v = v + 1 WHERE k = 'seq' RETURNING v");
    qint64 seq = 0;
    if (seqStmt.step()) seq = seqStmt.columnInt(0);
    seqStmt.reset();

    Statement& upsert = db_->cached("INSERT OR REPLACE INTO docs(parent, id, version, data) VALUES(?1, ?2, ?3, ?4)");
    Statement& del = db_->cached("DELETE FROM docs WHERE parent = ?1 AND id = ?2");
    Statement& change = db_->cached("INSERT INTO changes(seq, path) VALUES(?1, ?2)");
    int changed = 0;
    for (qsizetype i = 0; i < pending.size(); ++i) {
        const PendingDoc& p = pending[i];
        if (!p.result && !p.original) continue;  // deleting a missing document changes nothing
        if (p.result) {
            upsert.bind(1, p.parent).bind(2, p.id).bind(3, seq).bindBlob(4, encoded[i]).exec();
        } else {
            del.bind(1, p.parent).bind(2, p.id).exec();
        }
        writeIndexRows(p.parent, p.id, p.original ? &*p.original : nullptr, p.result ? &*p.result : nullptr);
        change.bind(1, seq).bind(2, p.path).exec();
        ++changed;
    }
    const qint64 lastRow = lastInsertRow();
    if (seq % 500 == 0) {
        db_->cached("DELETE FROM changes WHERE rowid <= ?1").bind(1, lastRow - kChangeLogKeep).exec();
    }
    tx.commit();

    // Our own rows need no second look at the next poll when nothing came in between.
    if (changed > 0 && lastChangeRow_ == lastRow - changed) lastChangeRow_ = lastRow;
    for (const PendingDoc& p : pending) {
        if (!p.result && !p.original) continue;
        if (p.result) {
            if (cache_.size() >= kDecodedCacheLimit) cache_.clear();
            cache_.insert(p.path, StoredDoc{*p.result, seq});
        } else {
            cache_.remove(p.path);
        }
        markChanged(p.path, &p.result);
    }
    return true;
}

qint64 Engine::lastInsertRow() {
    Statement& st = db_->cached("SELECT last_insert_rowid()");
    qint64 v = 0;
    if (st.step()) v = st.columnInt(0);
    st.reset();
    return v;
}

// --- listeners

Engine::ListenerId Engine::listenDocument(const QString& path, IdentityFn who,
                                          std::function<void(const std::optional<StoredDoc>&)> onData, ErrorFn onError) {
    auto l = std::make_shared<Listener>();
    l->id = nextListenerId_++;
    l->path = path;
    l->who = std::move(who);
    l->onDoc = std::move(onData);
    l->env = base::Environment::currentRef();
    l->onError = std::move(onError);
    listeners_[l->id] = l;
    byDocPath_[path].insert(l->id);
    dirty_.insert(l->id);
    scheduleFlush();
    updatePolling();
    return l->id;
}

Engine::ListenerId Engine::listenQuery(const QueryData& query, IdentityFn who,
                                       std::function<void(const QList<ResultDoc>&)> onData, ErrorFn onError) {
    auto l = std::make_shared<Listener>();
    l->id = nextListenerId_++;
    l->isQuery = true;
    l->path = query.collectionPath;
    l->query = query;
    l->orders = effectiveOrders(query);
    l->who = std::move(who);
    l->onQuery = std::move(onData);
    l->env = base::Environment::currentRef();
    l->onError = std::move(onError);
    listeners_[l->id] = l;
    byCollection_[l->path].insert(l->id);
    dirty_.insert(l->id);
    scheduleFlush();
    updatePolling();
    return l->id;
}

void Engine::unlisten(ListenerId id) {
    auto it = listeners_.find(id);
    if (it == listeners_.end()) return;
    const auto& l = it->second;
    auto& index = l->isQuery ? byCollection_ : byDocPath_;
    auto bucket = index.find(l->path);
    if (bucket != index.end()) {
        bucket->remove(id);
        if (bucket->isEmpty()) index.erase(bucket);
    }
    dirty_.remove(id);
    listeners_.erase(it);
    updatePolling();
}

qint64 Engine::evaluationsOf(ListenerId id) const {
    auto it = listeners_.find(id);
    return it == listeners_.end() ? 0 : it->second->evaluations;
}

void Engine::markChanged(const QString& path, const std::optional<Fields>* newData) {
    if (auto docs = byDocPath_.constFind(path); docs != byDocPath_.constEnd()) {
        for (ListenerId id : *docs) dirty_.insert(id);
    }
    const QString parent = path::parentOf(path);
    auto queries = byCollection_.constFind(parent);
    if (queries != byCollection_.constEnd()) {
        const QString id = path::lastSegment(path);
        std::optional<Fields> loaded;
        bool haveData = newData != nullptr;
        for (ListenerId lid : *queries) {
            auto it = listeners_.find(lid);
            if (it == listeners_.end()) continue;
            Listener& l = *it->second;
            if (l.ids.contains(id)) {
                dirty_.insert(lid);
                continue;
            }
            if (!haveData) {
                auto stored = readStored(parent, id, OnDamaged::Skip);
                if (stored) loaded = stored->data;
                newData = &loaded;
                haveData = true;
            }
            // A document that matches neither before (it is not in the result) nor now
            // cannot change this result.
            if (*newData && matchesAll(l.query, id, **newData) && hasOrderFields(l.orders, **newData)) {
                dirty_.insert(lid);
            }
        }
    }
    if (!dirty_.isEmpty()) scheduleFlush();
}

void Engine::markAllDirty() {
    for (const auto& [id, l] : listeners_) dirty_.insert(id);
    if (!dirty_.isEmpty()) scheduleFlush();
}

void Engine::scheduleFlush() {
    if (flushScheduled_) return;
    flushScheduled_ = true;
    QMetaObject::invokeMethod(this, &Engine::flush, Qt::QueuedConnection);
}

void Engine::deliverPending() {
    if (flushScheduled_) flush();
}

void Engine::flush() {
    flushScheduled_ = false;
    QList<ListenerId> ids = dirty_.values();
    dirty_.clear();
    std::sort(ids.begin(), ids.end());
    for (ListenerId id : ids) {
        auto it = listeners_.find(id);
        if (it == listeners_.end()) continue;
        std::shared_ptr<Listener> keep = it->second;  // a callback may unlisten it
        keep->env.run([&] { evaluate(*keep); });
    }
}

void Engine::evaluate(Listener& l) {
    ++l.evaluations;
    const Identity who = l.who ? l.who() : Identity();
    try {
        if (l.isQuery) {
            QList<ResultDoc> docs = query(l.query, who);
            QList<QPair<QString, qint64>> signature;
            signature.reserve(docs.size());
            for (const ResultDoc& d : docs) signature.append({d.id, d.version});
            if (l.delivered && l.lastError.isEmpty() && signature == l.signature) return;
            l.signature = std::move(signature);
            l.ids.clear();
            for (const auto& s : l.signature) l.ids.insert(s.first);
            l.delivered = true;
            l.lastError.clear();
            auto onData = l.onQuery;
            onData(docs);
        } else {
            std::optional<StoredDoc> doc = read(l.path, who);
            QList<QPair<QString, qint64>> signature{{l.path, doc ? doc->version : 0}};
            if (l.delivered && l.lastError.isEmpty() && signature == l.signature) return;
            l.signature = std::move(signature);
            l.delivered = true;
            l.lastError.clear();
            auto onData = l.onDoc;
            onData(doc);
        }
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        if (l.delivered && l.lastError == text) return;
        l.delivered = true;
        l.lastError = text;
        l.signature.clear();
        l.ids.clear();
        auto onError = l.onError;
        if (onError) onError(std::current_exception());
    }
}

// --- other processes

void Engine::updatePolling() {
    if (listeners_.empty()) {
        pollTimer_.stop();
        settleTimer_.stop();
    } else if (!pollTimer_.isActive()) {
        watchLog();
        // Changes made while nobody listened need no replay: new listeners read afresh.
        try {
            lastDataVersion_ = db_->dataVersion();
            Statement& st = db_->cached("SELECT coalesce(max(rowid), 0) FROM changes");
            if (st.step()) lastChangeRow_ = st.columnInt(0);
            st.reset();
        } catch (const std::exception&) {
            lastDataVersion_ = -1;
        }
        pollTimer_.start(int(pollInterval_.count()));
    }
}

void Engine::watchLog() {
    const QString log = folder_ + u'/' + QLatin1String(kDocumentFile) + QStringLiteral("-wal");
    if (!logWatcher_.files().contains(log) && QFileInfo::exists(log)) logWatcher_.addPath(log);
}

void Engine::setPollInterval(base::Millis interval) {
    pollInterval_ = interval;
    if (pollTimer_.isActive()) pollTimer_.start(int(interval.count()));
}

void Engine::setRules(std::shared_ptr<const Rules> rules) {
    rulesSet_ = true;
    rules_ = rules ? std::move(rules) : std::make_shared<AllowAllRules>();
    markAllDirty();
}

void Engine::pollNow() { poll(); }

void Engine::poll() {
    qint64 version = 0;
    try {
        version = db_->dataVersion();
    } catch (const std::exception&) {
        return;  // busy: try again at the next tick
    }
    if (version == lastDataVersion_) return;
    lastDataVersion_ = version;

    QList<QPair<qint64, QString>> rows;
    qint64 oldest = 0;
    try {
        Statement& minRow = db_->cached("SELECT coalesce(min(rowid), 0) FROM changes");
        if (minRow.step()) oldest = minRow.columnInt(0);
        minRow.reset();
        Statement& st = db_->cached("SELECT rowid, path FROM changes WHERE rowid > ?1 ORDER BY rowid");
        st.bind(1, lastChangeRow_);
        ResetOnExit guard{st};
        while (st.step()) rows.append({st.columnInt(0), st.columnText(1)});
    } catch (const std::exception&) {
        lastDataVersion_ = -1;
        return;
    }
    if (oldest > lastChangeRow_ + 1 && lastChangeRow_ > 0) {
        // The log was trimmed past what we saw: look at everything again.
        if (!rows.isEmpty()) lastChangeRow_ = rows.last().first;
        cache_.clear();
        markAllDirty();
        return;
    }
    QSet<QString> seen;
    for (const auto& [row, changedPath] : rows) {
        lastChangeRow_ = row;
        if (seen.contains(changedPath)) continue;
        seen.insert(changedPath);
        markChanged(changedPath, nullptr);
    }
}

}  // namespace backend::local
