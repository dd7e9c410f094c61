#include "backend/local/engine.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "backend/errors.h"
#include "backend/local/codec.h"
#include "backend/local/evaluation.h"
#include "backend/local/sqlite.h"
#include "backend/local/write_limits.h"
#include "backend/path.h"
#include "base/clock.h"
#include "base/environment.h"
#include "base/log.h"
#include "base/private_files.h"

namespace backend::local {
namespace {

constexpr char kDocumentFile[] = "documents.sqlite3";
// Past this many candidates an equality filter is no better than walking the ordered index.
constexpr int kSmallCandidateSet = 2000;
// Each generation of the decoded-document cache holds about this many bytes.
constexpr qint64 kCacheGenerationBytes = 12 * 1024 * 1024;
// A decoded document's size in memory, estimated from its encoded size.
constexpr qint64 kDecodedPerEncodedByte = 4;
constexpr qint64 kCachedDocOverhead = 160;
constexpr qint64 kChangeLogKeep = 20000;
constexpr int kSettleMs = 12;

QHash<QString, std::weak_ptr<Engine>>& registry() {
    static QHash<QString, std::weak_ptr<Engine>> engines;
    return engines;
}

Timestamp serverNow() {
    return Timestamp::fromDateTime(base::Clock::instance().now());
}

bool isEqualityLike(FilterOp op) {
    return op == FilterOp::Equal || op == FilterOp::ArrayContains || op == FilterOp::In ||
           op == FilterOp::ArrayContainsAny;
}

bool isArrayOp(FilterOp op) {
    return op == FilterOp::ArrayContains || op == FilterOp::ArrayContainsAny;
}

QString arrayIndexField(const QString& field) {
    return field + QStringLiteral("[]");
}

// A composite index of an equality field (or "field[]", an element of an array) and an order
// field: its key is the equality key followed by the order key. Keys are self-delimiting, so
// one equality value's entries sort together in the order field's order.
QString compositeIndexField(const QString& equalityField, const QString& orderField) {
    return equalityField + u'|' + orderField;
}

// The index keys of one field, or of an element of an array field ("field[]").
QList<QByteArray> fieldKeys(const QString& field, const Fields& data) {
    QList<QByteArray> out;
    if (field.endsWith(QLatin1String("[]"))) {
        const Value* v = lookupField(data, field.left(field.size() - 2));
        if (!v || !v->asArray()) return out;
        for (const Value& e : *v->asArray()) out.append(indexKey(e));
    } else if (const Value* v = lookupField(data, field)) {
        out.append(indexKey(*v));
    }
    return out;
}

// The index entries (field, key) of a document for the given indexed fields.
QSet<QPair<QString, QByteArray>> indexEntries(const QSet<QString>& fields, const Fields& data) {
    QSet<QPair<QString, QByteArray>> out;
    for (const QString& field : fields) {
        const qsizetype bar = field.indexOf(u'|');
        if (bar < 0) {
            for (const QByteArray& key : fieldKeys(field, data)) out.insert({field, key});
            continue;
        }
        const QList<QByteArray> order = fieldKeys(field.mid(bar + 1), data);
        if (order.isEmpty()) continue;
        for (const QByteArray& key : fieldKeys(field.left(bar), data))
            out.insert({field, key + order.first()});
    }
    return out;
}

// Bounds [lower, upper) of the keys of the values that a range or equality filter accepts.
// Keys are self-delimiting, so K + 00 is the first key past K and all its extensions.
bool narrowToFilter(const Filter& f, QByteArray& lower, QByteArray& upper) {
    const QByteArray key = indexKey(f.value);
    const QByteArray past = key + char(0x00);
    switch (f.op) {
        case FilterOp::Equal:
            lower = std::max(lower, key);
            upper = std::min(upper, past);
            return true;
        case FilterOp::Greater:
            lower = std::max(lower, past);
            upper = std::min(upper, kindEndKey(f.value));
            return true;
        case FilterOp::GreaterOrEqual:
            lower = std::max(lower, key);
            upper = std::min(upper, kindEndKey(f.value));
            return true;
        case FilterOp::Less:
            lower = std::max(lower, kindStartKey(f.value));
            upper = std::min(upper, key);
            return true;
        case FilterOp::LessOrEqual:
            lower = std::max(lower, kindStartKey(f.value));
            upper = std::min(upper, past);
            return true;
        default:
            return false;
    }
}

bool matchesWithOrders(const QueryData& q, const QList<OrderBy>& orders, const QString& id,
                       const Fields& data) {
    return matchesAll(q, id, data) && hasOrderFields(orders, data);
}

// Resets a shared statement however the scope is left.
struct ResetOnExit {
    Statement& st;
    ~ResetOnExit() { st.reset(); }
};

// A query the client built wrongly is its own fault, told before any rule is asked.
void throwIfInvalid(const QueryData& q) {
    if (!q.invalidReason.isEmpty())
        throw BackendError(QString::fromLatin1(code::kInvalidArgument), q.invalidReason);
    if (!path::isValidCollectionPath(q.collectionPath)) {
        throw BackendError(QString::fromLatin1(code::kInvalidArgument),
                           QStringLiteral("Invalid collection path \"%1\".").arg(q.collectionPath));
    }
}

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
    std::function<void(const ResultList&)> onQuery;
    ErrorFn onError;

    bool isCount = false;
    std::function<void(qint64)> onCount;

    bool delivered = false;
    QList<QPair<QString, qint64>> signature;  // of a document listener
    // Whether the documents listened to are served through their readers' views (a view can
    // change without a new version: a block, a phone book), and a document listener's last
    // delivered view.
    bool viewed = false;
    std::optional<Fields> deliveredView;
    // A query's delivered result, its ids, and the changed documents not yet applied.
    ResultList result;
    QSet<QString> ids;
    QHash<QString, std::optional<ResultDoc>> changes;
    // A count's delivered value and what commits since then added to it.
    qint64 count = 0;
    qint64 countDelta = 0;
    // Whether the next look runs the query in full.
    bool rerun = true;
    QString lastError;
    qint64 evaluations = 0;
    qint64 fullRuns = 0;
};

std::shared_ptr<Engine> Engine::open(const QString& folder) {
    base::private_files::makeFolder(folder);
    const QString key = QFileInfo(folder).canonicalFilePath();
    if (auto existing = registry().value(key).lock()) return existing;
    // The store holds every account's chats and secrets: nothing in its folder is for the
    // machine's other accounts, whatever an older version or another program left there.
    base::private_files::mendTree(key);
    base::private_files::makeFile(key + u'/' + QLatin1String(kDocumentFile));
    std::shared_ptr<Engine> engine(new Engine(key));
    registry().insert(key, engine);
    return engine;
}

Engine::Engine(QString folder) : folder_(std::move(folder)) {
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

const QString& Engine::writeProblem() const {
    return db_->writeProblem();
}

void Engine::createSchema() {
    WriteTransaction tx(*db_);
    db_->exec(
        "CREATE TABLE IF NOT EXISTS docs(parent TEXT NOT NULL, id TEXT NOT NULL, version INTEGER "
        "NOT NULL, "
        "data BLOB NOT NULL, PRIMARY KEY(parent, id)) WITHOUT ROWID");
    db_->exec(
        "CREATE TABLE IF NOT EXISTS idx(parent TEXT NOT NULL, field TEXT NOT NULL, key BLOB NOT "
        "NULL, "
        "id TEXT NOT NULL, PRIMARY KEY(parent, field, key, id)) WITHOUT ROWID");
    db_->exec(
        "CREATE TABLE IF NOT EXISTS idx_defs(parent TEXT NOT NULL, field TEXT NOT NULL, "
        "PRIMARY KEY(parent, field)) WITHOUT ROWID");
    db_->exec(
        "CREATE TABLE IF NOT EXISTS idx_group_defs(collection_id TEXT NOT NULL, field TEXT NOT "
        "NULL, "
        "PRIMARY KEY(collection_id, field)) WITHOUT ROWID");
    // prior: the version a commit found (0: none); before: that document, for live counts.
    db_->exec(
        "CREATE TABLE IF NOT EXISTS changes(seq INTEGER NOT NULL, path TEXT NOT NULL, prior "
        "INTEGER, before BLOB)");
    bool hasPrior = false;
    {
        Statement columns = db_->prepare("PRAGMA table_info(changes)");
        while (columns.step())
            hasPrior = hasPrior || columns.columnText(1) == QLatin1String("prior");
    }
    if (!hasPrior) {
        // A store of an earlier version: its rows say nothing of what they replaced.
        db_->exec("ALTER TABLE changes ADD COLUMN prior INTEGER");
        db_->exec("ALTER TABLE changes ADD COLUMN before BLOB");
    }
    db_->exec(
        "CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v INTEGER NOT NULL) WITHOUT ROWID");
    db_->exec("INSERT OR IGNORE INTO meta(k, v) VALUES('seq', 0), ('idx_version', 0)");
    tx.commit();
}

void Engine::createProgramIndexes(const QList<ProgramIndex>& indexes) {
    QSet<QPair<QString, QString>> present;
    {
        Statement defs = db_->prepare("SELECT collection_id, field FROM idx_group_defs");
        while (defs.step()) present.insert({defs.columnText(0), defs.columnText(1)});
    }
    QHash<QString, QSet<QString>> missing;
    for (const ProgramIndex& ix : indexes) {
        if (!present.contains({ix.collectionId, ix.field}))
            missing[ix.collectionId].insert(ix.field);
    }
    if (missing.isEmpty()) return;
    // A new store has nothing to index; an upgraded one indexes what it holds, once.
    WriteTransaction tx(*db_);
    Statement def =
        db_->prepare("INSERT OR IGNORE INTO idx_group_defs(collection_id, field) VALUES(?1, ?2)");
    Statement docs = db_->prepare(
        "SELECT parent, id, data FROM docs WHERE parent = ?1 OR (length(parent) > length(?1) AND "
        "substr(parent, -length(?1) - 1) = '/' || ?1)");
    Statement ins =
        db_->prepare("INSERT OR IGNORE INTO idx(parent, field, key, id) VALUES(?1, ?2, ?3, ?4)");
    for (auto it = missing.begin(); it != missing.end(); ++it) {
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
    db_->exec("UPDATE meta SET v = v + 1 WHERE k = 'idx_version'");
    tx.commit();
}

void Engine::loadIndexDefs() {
    indexDefs_.clear();
    groupIndexDefs_.clear();
    Statement& defs = db_->cached("SELECT parent, field FROM idx_defs");
    while (defs.step()) indexDefs_[defs.columnText(0)].insert(defs.columnText(1));
    defs.reset();
    Statement& groups = db_->cached("SELECT collection_id, field FROM idx_group_defs");
    while (groups.step()) groupIndexDefs_[groups.columnText(0)].insert(groups.columnText(1));
    groups.reset();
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

QSet<QString> Engine::indexedFields(const QString& parent) const {
    QSet<QString> fields = indexDefs_.value(parent);
    auto group = groupIndexDefs_.constFind(path::lastSegment(parent));
    if (group != groupIndexDefs_.constEnd()) fields.unite(*group);
    return fields;
}

void Engine::ensureIndex(const QString& parent, const QString& field) {
    if (indexedFields(parent).contains(field)) return;
    WriteTransaction tx(*db_);
    refreshIndexDefsIfChanged();
    if (indexedFields(parent).contains(field)) return;
    db_->cached("INSERT INTO idx_defs(parent, field) VALUES(?1, ?2)")
        .bind(1, parent)
        .bind(2, field)
        .exec();
    const QSet<QString> only{field};
    Statement& docs = db_->cached("SELECT id, version, data FROM docs WHERE parent = ?1");
    docs.bind(1, parent);
    {
        ResetOnExit guard{docs};
        Statement& ins =
            db_->cached("INSERT OR IGNORE INTO idx(parent, field, key, id) VALUES(?1, ?2, ?3, ?4)");
        while (docs.step()) {
            const QString id = docs.columnText(0);
            const Fields* data =
                decodeRow(path::join(parent, id), docs.columnInt(1), docs.columnBlobView(2));
            if (!data) continue;
            for (const auto& entry : indexEntries(only, *data)) {
                ins.bind(1, parent)
                    .bind(2, entry.first)
                    .bindBlob(3, entry.second)
                    .bind(4, id)
                    .exec();
            }
        }
    }
    db_->exec("UPDATE meta SET v = v + 1 WHERE k = 'idx_version'");
    tx.commit();
    indexDefs_[parent].insert(field);
    indexVersion_ += 1;
}

void Engine::writeIndexRows(const QString& parent, const QString& id, const Fields* oldData,
                            const Fields* newData) {
    const QSet<QString> fields = indexedFields(parent);
    if (fields.isEmpty()) return;
    const auto before =
        oldData ? indexEntries(fields, *oldData) : QSet<QPair<QString, QByteArray>>();
    const auto after =
        newData ? indexEntries(fields, *newData) : QSet<QPair<QString, QByteArray>>();
    Statement& del =
        db_->cached("DELETE FROM idx WHERE parent = ?1 AND field = ?2 AND key = ?3 AND id = ?4");
    for (const auto& e : before) {
        if (!after.contains(e))
            del.bind(1, parent).bind(2, e.first).bindBlob(3, e.second).bind(4, id).exec();
    }
    Statement& ins =
        db_->cached("INSERT OR IGNORE INTO idx(parent, field, key, id) VALUES(?1, ?2, ?3, ?4)");
    for (const auto& e : after) {
        if (!before.contains(e))
            ins.bind(1, parent).bind(2, e.first).bindBlob(3, e.second).bind(4, id).exec();
    }
}

const Fields& Engine::decodeCached(const QString& path, qint64 version, const QByteArray& blob) {
    auto it = cache_[0].find(path);
    if (it != cache_[0].end() && it->version == version) return it->data;
    auto old = cache_[1].find(path);
    if (old != cache_[1].end() && old->version == version) {
        StoredDoc doc{std::move(old->data), version};
        const qint64 bytes = old->bytes;
        cacheBytes_[1] -= bytes;
        cache_[1].erase(old);
        cacheDecoded(path, std::move(doc), (bytes - kCachedDocOverhead) / kDecodedPerEncodedByte);
    } else {
        cacheDecoded(path, StoredDoc{decodeFields(blob), version}, blob.size());
    }
    return cache_[0].find(path)->data;
}

void Engine::cacheDecoded(const QString& path, StoredDoc doc, qsizetype encodedSize) {
    const qint64 bytes = kCachedDocOverhead + kDecodedPerEncodedByte * qint64(encodedSize);
    if (cacheBytes_[0] + bytes > kCacheGenerationBytes) {
        cache_[1] = std::move(cache_[0]);
        cache_[0] = QHash<QString, CachedDoc>();
        cacheBytes_[1] = cacheBytes_[0];
        cacheBytes_[0] = 0;
    }
    auto it = cache_[0].find(path);
    if (it != cache_[0].end()) cacheBytes_[0] -= it->bytes;
    cache_[0].insert(path, CachedDoc{std::move(doc.data), doc.version, bytes});
    cacheBytes_[0] += bytes;
}

void Engine::dropCached(const QString& path) {
    for (int g = 0; g < 2; ++g) {
        auto it = cache_[g].find(path);
        if (it == cache_[g].end()) continue;
        cacheBytes_[g] -= it->bytes;
        cache_[g].erase(it);
    }
}

void Engine::clearCache() {
    for (int g = 0; g < 2; ++g) {
        cache_[g].clear();
        cacheBytes_[g] = 0;
    }
}

const Fields* Engine::decodeRow(const QString& path, qint64 version, const QByteArray& blob) {
    try {
        return &decodeCached(path, version, blob);
    } catch (const DamagedDocumentError& e) {
        if (!damagedLogged_.contains(path)) {
            damagedLogged_.insert(path);
            base::log(
                QStringLiteral("[store] skipping %1: %2").arg(path, QString::fromUtf8(e.what())));
        }
        return nullptr;
    }
}

std::optional<StoredDoc> Engine::readStored(const QString& parent, const QString& id,
                                            OnDamaged onDamaged) {
    Statement& st = db_->cached("SELECT version, data FROM docs WHERE parent = ?1 AND id = ?2");
    st.bind(1, parent).bind(2, id);
    ResetOnExit guard{st};
    if (!st.step()) return std::nullopt;
    const qint64 version = st.columnInt(0);
    const QString path = path::join(parent, id);
    if (onDamaged == OnDamaged::Throw)
        return StoredDoc{decodeCached(path, version, st.columnBlobView(1)), version};
    const Fields* data = decodeRow(path, version, st.columnBlobView(1));
    if (data) return StoredDoc{*data, version};
    if (onDamaged == OnDamaged::Skip) return std::nullopt;
    return StoredDoc{Fields(), version};
}

StoreReads Engine::storeReads() {
    StoreReads reads;
    reads.get = [this](const QString& p) -> std::optional<Fields> {
        if (!path::isValidDocumentPath(p)) return std::nullopt;
        auto d = readStored(path::parentOf(p), path::lastSegment(p));
        return d ? std::optional<Fields>(d->data) : std::nullopt;
    };
    reads.findWhere = [this](const QString& c, const QString& f, const Value& v, int limit) {
        return findEqual(c, f, v, limit);
    };
    return reads;
}

void Engine::checkRead(const Identity& who, const QString& path, const Fields* data) {
    if (who.admin) return;
    AccessRequest request;
    request.kind = Access::Get;
    request.path = path;
    request.identity = &who;
    request.before = data;
    checkAccess(request, policy_, storeReads());
}

void Engine::checkQuery(const Identity& who, const QueryData& q) {
    throwIfInvalid(q);
    if (who.admin) return;
    AccessRequest request;
    request.kind = Access::List;
    request.path = q.collectionPath;
    request.query = &q;
    request.identity = &who;
    checkAccess(request, policy_, storeReads());
}

QList<std::pair<QString, Fields>> Engine::findEqual(const QString& parent, const QString& field,
                                                    const Value& value, int limit) {
    QList<std::pair<QString, Fields>> out;
    if (indexedFields(parent).contains(field)) {
        QStringList ids;
        Statement& st = db_->cached(
            "SELECT id FROM idx WHERE parent = ?1 AND field = ?2 AND key = ?3 ORDER BY id");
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
    Statement& docs =
        db_->cached("SELECT id, version, data FROM docs WHERE parent = ?1 ORDER BY id");
    docs.bind(1, parent);
    ResetOnExit guard{docs};
    while (out.size() < limit && docs.step()) {
        const QString id = docs.columnText(0);
        const Fields* data =
            decodeRow(path::join(parent, id), docs.columnInt(1), docs.columnBlobView(2));
        if (!data) continue;
        if (const Value* v = lookupField(*data, field); v && valuesEqual(*v, value))
            out.append({id, *data});
    }
    return out;
}

std::optional<StoredDoc> Engine::read(const QString& path, const Identity& who) {
    if (!path::isValidDocumentPath(path)) {
        throw BackendError(QString::fromLatin1(code::kInvalidArgument),
                           QStringLiteral("Invalid document path \"%1\".").arg(path));
    }
    const QString parent = path::parentOf(path);
    auto doc = readStored(parent, path::lastSegment(path));
    checkRead(who, path, doc ? &doc->data : nullptr);
    if (doc) {
        if (const View view = viewFor(who, parent)) {
            std::optional<Fields> seen = view(path::lastSegment(path), doc->data);
            if (!seen) return std::nullopt;
            doc->data = std::move(*seen);
        }
    }
    return doc;
}

QList<ResultDoc> Engine::query(const QueryData& q, const Identity& who) {
    checkQuery(who, q);
    return queryUnchecked(q, viewFor(who, q.collectionPath));
}

StoredLookup Engine::storedLookup() {
    return [this](const QString& p) -> std::optional<Fields> {
        if (!path::isValidDocumentPath(p)) return std::nullopt;
        auto d = readStored(path::parentOf(p), path::lastSegment(p), OnDamaged::Skip);
        return d ? std::optional<Fields>(std::move(d->data)) : std::nullopt;
    };
}

Engine::View Engine::viewFor(const Identity& who, const QString& collection) {
    if (who.admin || !viewsCollection(collection)) return {};
    return [who, collection, views = policy_.views, lookup = storedLookup()](
               const QString& id, const Fields& data) -> std::optional<Fields> {
        return views->apply(who, path::join(collection, id), data, lookup);
    };
}

bool Engine::viewsCollection(const QString& collection) const {
    return policy_.views && policy_.views->viewsCollection(collection);
}

qint64 Engine::count(const QueryData& q, const Identity& who) {
    checkQuery(who, q);
    // What the reader may not see is not counted: such a count runs the query on the views.
    if (const View view = viewFor(who, q.collectionPath)) return queryUnchecked(q, view).size();
    if (const std::optional<qint64> n = countFromIndex(q)) return *n;
    return queryUnchecked(q).size();
}

std::optional<QString> Engine::compositeFor(const QString& parent, const QueryData& q,
                                            const QString& orderField, QByteArray* prefix) const {
    const QSet<QString> fields = indexedFields(parent);
    for (const Filter& f : q.filters) {
        if (f.field == orderField || f.field == QLatin1String(kDocumentId)) continue;
        if (f.op != FilterOp::Equal && f.op != FilterOp::ArrayContains) continue;
        const QString name = compositeIndexField(
            f.op == FilterOp::ArrayContains ? arrayIndexField(f.field) : f.field, orderField);
        if (!fields.contains(name)) continue;
        *prefix = indexKey(f.value);
        return name;
    }
    return std::nullopt;
}

std::optional<qint64> Engine::countFromIndex(const QueryData& q) {
    const QString& parent = q.collectionPath;
    const QList<OrderBy> orders = effectiveOrders(q);
    // The field whose index is walked: the one of the range filters and orders, else the
    // one equality filter.
    QString rangeField;
    for (const OrderBy& o : orders) {
        if (o.field == QLatin1String(kDocumentId)) return std::nullopt;
        if (!rangeField.isEmpty() && rangeField != o.field) return std::nullopt;
        rangeField = o.field;
    }
    for (const Filter& f : q.filters) {
        if (f.field == QLatin1String(kDocumentId)) return std::nullopt;
        const bool range = f.op == FilterOp::Less || f.op == FilterOp::LessOrEqual ||
                           f.op == FilterOp::Greater || f.op == FilterOp::GreaterOrEqual;
        if (!range) continue;
        if (!rangeField.isEmpty() && rangeField != f.field) return std::nullopt;
        rangeField = f.field;
    }
    QString field;
    QByteArray prefix;
    QList<const Filter*> onField;
    if (rangeField.isEmpty()) {
        if (q.filters.isEmpty()) {
            Statement& all = db_->cached("SELECT count(*) FROM docs WHERE parent = ?1");
            all.bind(1, parent);
            ResetOnExit guard{all};
            const qint64 n = all.step() ? all.columnInt(0) : 0;
            return q.limit >= 0 ? std::min<qint64>(n, q.limit) : n;
        }
        if (q.filters.size() != 1) return std::nullopt;
        const Filter& f = q.filters.first();
        if (f.op == FilterOp::ArrayContains) {
            field = arrayIndexField(f.field);
            prefix = indexKey(f.value);
        } else if (f.op == FilterOp::Equal) {
            field = f.field;
            onField.append(&f);
        } else {
            return std::nullopt;
        }
        ensureIndex(parent, field);
    } else {
        int others = 0;
        for (const Filter& f : q.filters) {
            if (f.field == rangeField)
                onField.append(&f);
            else
                ++others;
        }
        if (others == 0) {
            field = rangeField;
            ensureIndex(parent, field);
        } else if (others == 1) {
            const std::optional<QString> composite = compositeFor(parent, q, rangeField, &prefix);
            if (!composite) return std::nullopt;
            field = *composite;
        } else {
            return std::nullopt;
        }
    }
    QByteArray lower, upper(1, char(0xff));
    for (const Filter* f : onField) {
        if (!narrowToFilter(*f, lower, upper)) return std::nullopt;
    }
    if (lower >= upper) return 0;
    Statement& st = db_->cached(
        "SELECT count(*) FROM idx WHERE parent = ?1 AND field = ?2 AND key >= ?3 AND key < ?4");
    st.bind(1, parent).bind(2, field).bindBlob(3, prefix + lower).bindBlob(4, prefix + upper);
    ResetOnExit guard{st};
    const qint64 n = st.step() ? st.columnInt(0) : 0;
    return q.limit >= 0 ? std::min<qint64>(n, q.limit) : n;
}

QList<ResultDoc> Engine::queryUnchecked(const QueryData& q, const View& view) {
    throwIfInvalid(q);
    const QString& parent = q.collectionPath;
    const QList<OrderBy> orders = effectiveOrders(q);
    const QString docId = QString::fromLatin1(kDocumentId);

    // The reader's view of a candidate, in place; false when it is withheld from them.
    auto seen = [&](const QString& id, Fields& data) {
        if (!view) return true;
        std::optional<Fields> v = view(id, data);
        if (!v) return false;
        data = std::move(*v);
        return true;
    };
    auto finish = [&](QList<ResultDoc> candidates) {
        QList<ResultDoc> out;
        for (ResultDoc& d : candidates) {
            if (!seen(d.id, d.data)) continue;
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
            if (auto d = readStored(parent, id, OnDamaged::Skip))
                out.append(ResultDoc{id, d->version, d->data});
        }
        return out;
    };

    // Documents by id.
    for (const Filter& f : q.filters) {
        if (f.field == docId && f.op == FilterOp::In) {
            QStringList ids;
            for (const Value& v : f.value.toArray()) {
                const QString id = v.toString();
                if (v.kind() == Value::Kind::String && path::isValidSegment(id) &&
                    !ids.contains(id))
                    ids.append(id);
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
            "SELECT count(*) FROM (SELECT 1 FROM idx WHERE parent = ?1 AND field = ?2 AND key = ?3 "
            "LIMIT ?4)");
        for (const QByteArray& key : c.keys) {
            count.bind(1, parent)
                .bind(2, c.field)
                .bindBlob(3, key)
                .bind(4, qint64(kSmallCandidateSet));
            if (count.step()) c.count += count.columnInt(0);
            count.reset();
        }
        if (!best || c.count < best->count) best = c;
    }

    const bool ordered = !orders.isEmpty() && orders.first().field != docId;
    QByteArray prefix;
    const std::optional<QString> composite =
        ordered ? compositeFor(parent, q, orders.first().field, &prefix) : std::nullopt;
    if (best && !composite && (!ordered || best->count < kSmallCandidateSet)) {
        QStringList ids;
        QSet<QString> seen;
        Statement& st =
            db_->cached("SELECT id FROM idx WHERE parent = ?1 AND field = ?2 AND key = ?3");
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
        // Through the composite index of an equality filter and the order field, the walk
        // visits only that value's documents.
        const QString field = composite.value_or(first.field);
        if (!composite) ensureIndex(parent, field);
        // Range and equality filters on the ordered field bound the walk.
        QByteArray lower, upper(1, char(0xff));
        for (const Filter& f : q.filters) {
            if (f.field == first.field) narrowToFilter(f, lower, upper);
        }
        lower.prepend(prefix);
        upper.prepend(prefix);
        Statement& st =
            first.descending
                ? db_->cached(
                      "SELECT i.id, d.version, d.data FROM idx i JOIN docs d ON d.parent = "
                      "i.parent "
                      "AND d.id = i.id WHERE i.parent = ?1 AND i.field = ?2 AND i.key >= ?3 AND "
                      "i.key < ?4 ORDER BY i.key DESC, i.id DESC")
                : db_->cached(
                      "SELECT i.id, d.version, d.data FROM idx i JOIN docs d ON d.parent = "
                      "i.parent "
                      "AND d.id = i.id WHERE i.parent = ?1 AND i.field = ?2 AND i.key >= ?3 AND "
                      "i.key < ?4 ORDER BY i.key ASC, i.id ASC");
        st.bind(1, parent).bind(2, field).bindBlob(3, lower).bindBlob(4, upper);
        QList<ResultDoc> out;
        {
            ResetOnExit guard{st};
            const bool earlyStop = orders.size() == 1 && q.limit >= 0;
            while (st.step()) {
                const QString id = st.columnText(0);
                const qint64 version = st.columnInt(1);
                const Fields* data =
                    decodeRow(path::join(parent, id), version, st.columnBlobView(2));
                if (!data) continue;
                ResultDoc doc{id, version, *data};
                if (!seen(id, doc.data) || !matchesAll(q, id, doc.data) ||
                    !hasOrderFields(orders, doc.data))
                    continue;
                out.append(std::move(doc));
                if (earlyStop && out.size() >= q.limit) break;
            }
        }
        if (orders.size() == 1) return out;
        return finish(std::move(out));
    }

    // A walk over the collection in document-id order.
    const bool descending = !orders.isEmpty() && orders.first().descending;
    Statement& st =
        descending
            ? db_->cached("SELECT id, version, data FROM docs WHERE parent = ?1 ORDER BY id DESC")
            : db_->cached("SELECT id, version, data FROM docs WHERE parent = ?1 ORDER BY id ASC");
    st.bind(1, parent);
    QList<ResultDoc> out;
    ResetOnExit guard{st};
    while (st.step()) {
        const QString id = st.columnText(0);
        const qint64 version = st.columnInt(1);
        const Fields* data = decodeRow(path::join(parent, id), version, st.columnBlobView(2));
        if (!data) continue;
        ResultDoc doc{id, version, *data};
        if (!seen(id, doc.data) || !matchesAll(q, id, doc.data)) continue;
        out.append(std::move(doc));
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

bool Engine::commit(const QList<Write>& writes, const Identity& who,
                    const QHash<QString, qint64>* expectedVersions) {
    if (!writeProblem().isEmpty())
        throw BackendError(QString::fromLatin1(code::kUnavailable), writeProblem());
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
            auto current =
                readStored(path::parentOf(it.key()), path::lastSegment(it.key()), OnDamaged::Empty);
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
            case Write::Type::Set:
                p.result = applySet(w.data, now);
                break;
            case Write::Type::Merge:
                p.result = applyMerge(p.result.value_or(Fields()), w.data, now);
                break;
            case Write::Type::Update:
                if (!p.result) {
                    throw BackendError(QString::fromLatin1(code::kNotFound),
                                       QStringLiteral("No document to update: %1").arg(w.path));
                }
                p.result = applyUpdate(*p.result, w.data, now);
                break;
            case Write::Type::Delete:
                p.result.reset();
                break;
        }
    }

    if (!who.admin) {
        StoreReads reads;
        reads.get = [this](const QString& p) -> std::optional<Fields> {
            if (!path::isValidDocumentPath(p)) return std::nullopt;
            auto d = readStored(path::parentOf(p), path::lastSegment(p), OnDamaged::Empty);
            return d ? std::optional<Fields>(d->data) : std::nullopt;
        };
        reads.getAfter = [&pending, &indexOf, before = reads.get](const QString& p) {
            auto it = indexOf.find(p);
            if (it != indexOf.end()) return pending[*it].result;
            return before(p);
        };
        reads.findWhere = [this](const QString& c, const QString& f, const Value& v, int limit) {
            return findEqual(c, f, v, limit);
        };
        for (const PendingDoc& p : pending) {
            AccessRequest request;
            request.kind =
                !p.result ? Access::Delete : (p.original ? Access::Update : Access::Create);
            request.path = p.path;
            request.identity = &who;
            request.before = p.original ? &*p.original : nullptr;
            request.after = p.result ? &*p.result : nullptr;
            checkAccess(request, policy_, reads);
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

    Statement& upsert = db_->cached(
        "INSERT OR REPLACE INTO docs(parent, id, version, data) VALUES(?1, ?2, ?3, ?4)");
    Statement& del = db_->cached("DELETE FROM docs WHERE parent = ?1 AND id = ?2");
    Statement& change =
        db_->cached("INSERT INTO changes(seq, path, prior, before) VALUES(?1, ?2, ?3, ?4)");
    int changed = 0;
    for (qsizetype i = 0; i < pending.size(); ++i) {
        const PendingDoc& p = pending[i];
        if (!p.result && !p.original) continue;  // deleting a missing document changes nothing
        if (p.result) {
            upsert.bind(1, p.parent).bind(2, p.id).bind(3, seq).bindBlob(4, encoded[i]).exec();
        } else {
            del.bind(1, p.parent).bind(2, p.id).exec();
        }
        writeIndexRows(p.parent, p.id, p.original ? &*p.original : nullptr,
                       p.result ? &*p.result : nullptr);
        if (policy_.hooks) {
            policy_.hooks->changed(*db_, folder_, p.path, p.original ? &*p.original : nullptr,
                                   p.result ? &*p.result : nullptr);
        }
        change.bind(1, seq).bind(2, p.path).bind(3, p.originalVersion);
        if (p.original)
            change.bindBlob(4, encodeFields(*p.original));
        else
            change.bindNull(4);
        change.exec();
        ++changed;
    }
    const qint64 lastRow = lastInsertRow();
    if (seq % 500 == 0) {
        db_->cached("DELETE FROM changes WHERE rowid <= ?1")
            .bind(1, lastRow - kChangeLogKeep)
            .exec();
    }
    tx.commit();

    // Our own rows need no second look at the next poll when nothing came in between; else
    // the poll reads them back and knows them as ours.
    if (changed > 0 && lastChangeRow_ == lastRow - changed)
        lastChangeRow_ = lastRow;
    else if (changed > 0 && !listeners_.empty())
        ownSeqs_.insert(seq);
    for (const PendingDoc& p : pending) {
        if (!p.result && !p.original) continue;
        std::optional<StoredDoc> now;
        if (p.result) {
            now = StoredDoc{*p.result, seq};
            // Estimated from the fields' count: the encoded form was not kept.
            cacheDecoded(p.path, *now, 32 * p.result->size());
        } else {
            dropCached(p.path);
        }
        const QList<Transition> transitions{{p.original, p.result}};
        markChanged(p.path, &now, &transitions);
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

Engine::ListenerId Engine::listenDocument(
    const QString& path, IdentityFn who,
    std::function<void(const std::optional<StoredDoc>&)> onData, ErrorFn onError) {
    auto l = std::make_shared<Listener>();
    l->path = path;
    l->onDoc = std::move(onData);
    return addListener(std::move(l), std::move(who), std::move(onError));
}

Engine::ListenerId Engine::listenQuery(const QueryData& query, IdentityFn who,
                                       std::function<void(const ResultList&)> onData,
                                       ErrorFn onError) {
    auto l = queryListener(query);
    l->onQuery = std::move(onData);
    return addListener(std::move(l), std::move(who), std::move(onError));
}

Engine::ListenerId Engine::listenCount(const QueryData& query, IdentityFn who,
                                       std::function<void(qint64)> onData, ErrorFn onError) {
    auto l = queryListener(query);
    l->isCount = true;
    l->onCount = std::move(onData);
    return addListener(std::move(l), std::move(who), std::move(onError));
}

std::shared_ptr<Engine::Listener> Engine::queryListener(const QueryData& query) {
    auto l = std::make_shared<Listener>();
    l->isQuery = true;
    l->path = query.collectionPath;
    l->query = query;
    l->orders = effectiveOrders(query);
    return l;
}

Engine::ListenerId Engine::addListener(std::shared_ptr<Listener> l, IdentityFn who,
                                       ErrorFn onError) {
    l->id = nextListenerId_++;
    l->who = std::move(who);
    l->viewed = viewsCollection(l->isQuery ? l->path : path::parentOf(l->path));
    l->env = base::Environment::currentRef();
    l->onError = std::move(onError);
    listeners_[l->id] = l;
    (l->isQuery ? byCollection_ : byDocPath_)[l->path].insert(l->id);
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

qint64 Engine::fullRunsOf(ListenerId id) const {
    auto it = listeners_.find(id);
    return it == listeners_.end() ? 0 : it->second->fullRuns;
}

void Engine::markChanged(const QString& path, const std::optional<StoredDoc>* now,
                         const QList<Transition>* transitions) {
    // A block record or a phone book changes what others are shown of its owner's document.
    if (policy_.views) {
        if (const std::optional<QString> viewed = policy_.views->viewedThrough(path))
            markChanged(*viewed, nullptr, nullptr);
    }
    if (auto docs = byDocPath_.constFind(path); docs != byDocPath_.constEnd()) {
        for (ListenerId id : *docs) dirty_.insert(id);
    }
    const QString parent = path::parentOf(path);
    auto queries = byCollection_.constFind(parent);
    if (queries != byCollection_.constEnd()) {
        const QString id = path::lastSegment(path);
        std::optional<StoredDoc> loaded;
        if (!now) {
            loaded =
                readStored(parent, id, OnDamaged::Skip);  // a damaged document lists as missing
            now = &loaded;
        }
        const bool viewed = viewsCollection(parent);
        for (ListenerId lid : *queries) {
            auto it = listeners_.find(lid);
            if (it == listeners_.end()) continue;
            Listener& l = *it->second;
            if (l.rerun) continue;  // already due for a full look
            if (viewed) {
                // Each listener judges the change on its reader's view of it.
                markViewChanged(l, id, **now);
                continue;
            }
            if (l.isCount) {
                if (!transitions) {
                    l.rerun = true;
                    dirty_.insert(lid);
                    continue;
                }
                qint64 delta = 0;
                for (const Transition& t : *transitions) {
                    delta +=
                        qint64(t.after && matchesWithOrders(l.query, l.orders, id, *t.after)) -
                        qint64(t.before && matchesWithOrders(l.query, l.orders, id, *t.before));
                }
                if (delta == 0) continue;
                l.countDelta += delta;
                dirty_.insert(lid);
                continue;
            }
            const bool matches = *now && matchesWithOrders(l.query, l.orders, id, (*now)->data);
            // A document that is neither in the result nor matches now cannot change it.
            if (!matches && !l.ids.contains(id) && !l.changes.contains(id)) continue;
            l.changes.insert(id, *now ? std::optional(ResultDoc{id, (*now)->version, (*now)->data})
                                      : std::nullopt);
            dirty_.insert(lid);
        }
    }
    if (!dirty_.isEmpty()) scheduleFlush();
}

void Engine::markViewChanged(Listener& l, const QString& id, const std::optional<StoredDoc>& now) {
    // What a count missed or gained depends on views of documents as they were: it is taken
    // again (counts of these collections are seldom listened to).
    if (l.isCount) {
        l.rerun = true;
        dirty_.insert(l.id);
        return;
    }
    std::optional<ResultDoc> seen;
    if (now) {
        const Identity who = l.who ? l.who() : Identity();
        if (const View view = viewFor(who, l.path)) {
            if (std::optional<Fields> data = view(id, now->data))
                seen = ResultDoc{id, now->version, std::move(*data)};
        } else {
            seen = ResultDoc{id, now->version, now->data};
        }
    }
    const bool matches = seen && matchesWithOrders(l.query, l.orders, id, seen->data);
    if (!matches && !l.ids.contains(id) && !l.changes.contains(id)) return;
    l.changes.insert(id, std::move(seen));
    dirty_.insert(l.id);
}

void Engine::markAllDirty() {
    for (const auto& [id, l] : listeners_) {
        l->rerun = true;
        dirty_.insert(id);
    }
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
    const bool incremental = !l.rerun && l.delivered && l.lastError.isEmpty();
    try {
        if (l.isCount) {
            qint64 value = l.count + l.countDelta;
            // A capped count cannot tell from a change what lies past its cap.
            if (!incremental || l.query.limit >= 0) {
                ++l.fullRuns;
                value = count(l.query, who);
            } else {
                checkQuery(who, l.query);
            }
            l.rerun = false;
            l.countDelta = 0;
            if (l.delivered && l.lastError.isEmpty() && value == l.count) return;
            l.count = value;
            l.delivered = true;
            l.lastError.clear();
            auto onData = l.onCount;
            onData(value);
        } else if (l.isQuery) {
            // Whether l.result is still what was delivered last.
            bool asDelivered = true;
            if (incremental) {
                QHash<QString, std::optional<ResultDoc>> changes = std::move(l.changes);
                l.changes.clear();
                // In place: pieces a delivery still holds are copied before they change.
                const ResultUpdate update =
                    applyChanges(l.query, l.orders, l.result, l.ids, changes);
                if (update == ResultUpdate::Unchanged) return;
                asDelivered = false;
                if (update == ResultUpdate::Changed) {
                    // Judged again as a full run would be: the caller or the documents the
                    // rules look at (the chat of its messages) may have changed.
                    checkQuery(who, l.query);
                    l.delivered = true;
                    auto onData = l.onQuery;
                    onData(l.result);
                    return;
                }
            }
            ++l.fullRuns;
            l.rerun = false;
            l.changes.clear();
            QList<ResultDoc> docs = query(l.query, who);
            if (asDelivered && l.delivered && l.lastError.isEmpty() &&
                docs.size() == l.result.size() &&
                std::equal(docs.begin(), docs.end(), l.result.begin(),
                           [&l](const ResultDoc& a, const ResultDoc& b) {
                               return a.id == b.id && a.version == b.version &&
                                      (!l.viewed || a.data == b.data);
                           })) {
                return;
            }
            l.result = ResultList(docs);
            l.ids.clear();
            for (const ResultDoc& d : l.result) l.ids.insert(d.id);
            l.delivered = true;
            l.lastError.clear();
            auto onData = l.onQuery;
            onData(l.result);
        } else {
            std::optional<StoredDoc> doc = read(l.path, who);
            QList<QPair<QString, qint64>> signature{{l.path, doc ? doc->version : 0}};
            std::optional<Fields> view;
            if (l.viewed && doc) view = doc->data;
            if (l.delivered && l.lastError.isEmpty() && signature == l.signature &&
                view == l.deliveredView)
                return;
            l.signature = std::move(signature);
            l.deliveredView = std::move(view);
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
        l.result.clear();
        l.ids.clear();
        l.changes.clear();
        auto onError = l.onError;
        if (onError) onError(std::current_exception());
    }
}

// --- other processes

void Engine::updatePolling() {
    if (listeners_.empty()) {
        pollTimer_.stop();
        settleTimer_.stop();
        ownSeqs_.clear();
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

void Engine::setPolicy(StorePolicy policy) {
    policySet_ = true;
    policy_ = std::move(policy);
    if (policy_.hooks) {
        WriteTransaction tx(*db_);
        policy_.hooks->createSchema(*db_, folder_);
        tx.commit();
    }
    createProgramIndexes(policy_.indexes);
    loadIndexDefs();
    markAllDirty();
}

void Engine::setRules(std::shared_ptr<const Rules> rules) {
    policy_.rules = std::move(rules);
    markAllDirty();
}

void Engine::pollNow() {
    poll();
}

void Engine::poll() {
    qint64 version = 0;
    try {
        version = db_->dataVersion();
    } catch (const std::exception&) {
        return;  // busy: try again at the next tick
    }
    if (version == lastDataVersion_) return;
    lastDataVersion_ = version;

    struct Row {
        qint64 seq = 0;
        bool own = false;
        bool known = false;  // whether the row says what the commit found
        QByteArray before;   // empty: the document did not exist
    };
    QStringList order;
    QHash<QString, QList<Row>> byPath;
    qint64 oldest = 0;
    qint64 lastRow = lastChangeRow_;
    try {
        Statement& minRow = db_->cached("SELECT coalesce(min(rowid), 0) FROM changes");
        if (minRow.step()) oldest = minRow.columnInt(0);
        minRow.reset();
        Statement& st = db_->cached(
            "SELECT rowid, seq, path, prior, before FROM changes WHERE rowid > ?1 ORDER BY rowid");
        st.bind(1, lastChangeRow_);
        ResetOnExit guard{st};
        while (st.step()) {
            lastRow = st.columnInt(0);
            Row row;
            row.seq = st.columnInt(1);
            row.own = ownSeqs_.contains(row.seq);
            row.known = !st.columnIsNull(3);
            if (row.known && st.columnInt(3) != 0) row.before = st.columnBlob(4);
            const QString changedPath = st.columnText(2);
            auto it = byPath.find(changedPath);
            if (it == byPath.end()) {
                order.append(changedPath);
                it = byPath.insert(changedPath, {});
            }
            it->append(std::move(row));
        }
    } catch (const std::exception&) {
        lastDataVersion_ = -1;
        return;
    }
    const bool trimmed = oldest > lastChangeRow_ + 1 && lastChangeRow_ > 0;
    lastChangeRow_ = lastRow;
    for (const auto& rows : std::as_const(byPath)) {
        for (const Row& row : rows) ownSeqs_.remove(row.seq);
    }
    if (trimmed) {
        // The log was trimmed past what we saw: look at everything again.
        clearCache();
        markAllDirty();
        return;
    }
    for (const QString& changedPath : order) {
        const QList<Row>& rows = byPath[changedPath];
        if (std::all_of(rows.begin(), rows.end(), [](const Row& r) { return r.own; }))
            continue;  // applied
        const QString parent = path::parentOf(changedPath);
        std::optional<StoredDoc> now;
        try {
            now = readStored(parent, path::lastSegment(changedPath));
        } catch (const std::exception&) {
            now.reset();  // a document that does not decode lists as missing
        }
        // Each commit of another process, from what it found to what the next commit found
        // (or what is there now); ours were applied when we made them.
        QList<Transition> transitions;
        bool known = byCollection_.contains(parent);
        for (qsizetype i = 0; known && i < rows.size(); ++i) {
            if (rows[i].own) continue;
            auto decoded = [&](qsizetype j) -> std::optional<Fields> {
                if (j >= rows.size()) return now ? std::optional(now->data) : std::nullopt;
                if (!rows[j].known) throw std::runtime_error("unknown");
                if (rows[j].before.isEmpty()) return std::nullopt;
                return decodeFields(rows[j].before);
            };
            try {
                transitions.append({decoded(i), decoded(i + 1)});
            } catch (const std::exception&) {
                known = false;
            }
        }
        markChanged(changedPath, &now, known ? &transitions : nullptr);
    }
}

}  // namespace backend::local
