/*
 * Serves one folder's documents out of SQLite: requests are judged by the policy, reads go through
 * one planner and executor, and a commit becomes rows, index rows and change-log entries in a
 * single transaction. A commit first works out its results in memory, then judges and encodes
 * them, then writes; the decoded cache and the listeners hear of it only once the transaction has
 * landed. Other processes' commits come in through the change log, which calls back into the same
 * listener set. Reads by non-admins may also pass through a reader view that changes or hides
 * documents.
 */
#include "backend/local/engine.h"

#include <QDir>
#include <QFileInfo>

#include "backend/errors.h"
#include "backend/local/codec.h"
#include "backend/local/evaluation.h"
#include "backend/local/sqlite.h"
#include "backend/local/write_limits.h"
#include "backend/path.h"
#include "base/clock.h"
#include "base/private_files.h"

namespace backend::local {
namespace {

constexpr char kDocumentFile[] = "documents.sqlite3";

// Holds weak pointers, so the registry never keeps an engine alive: the last client to let go
// destroys it. There is no lock, so engines of one process must be opened and destroyed on one
// thread at a time.
QHash<QString, std::weak_ptr<Engine>>& registry() {
    static QHash<QString, std::weak_ptr<Engine>> engines;
    return engines;
}

Timestamp serverNow() {
    return Timestamp::fromDateTime(base::Clock::instance().now());
}

// A query the client built wrongly is its own fault, told before any rule is asked.
void throwIfInvalid(const QueryData& q) {
    // The query's own reason goes first because it says more than the path check below could.
    if (!q.invalidReason.isEmpty())
        throw BackendError(QString::fromLatin1(code::kInvalidArgument), q.invalidReason);
    if (!path::isValidCollectionPath(q.collectionPath)) {
        throw BackendError(QString::fromLatin1(code::kInvalidArgument),
                           QStringLiteral("Invalid collection path \"%1\".").arg(q.collectionPath));
    }
}

std::unique_ptr<Database> openDocuments(const QString& folder) {
    auto db = std::make_unique<Database>(folder + u'/' + QLatin1String(kDocumentFile));
    // WAL lets readers in other processes go on while one writes. With synchronous=NORMAL a power
    // cut may lose the latest commits but does not corrupt the database.
    db->exec("PRAGMA journal_mode=WAL");
    db->exec("PRAGMA synchronous=NORMAL");
    db->exec("PRAGMA temp_store=MEMORY");
    // A negative cache_size counts KiB, not pages: -16000 is about 16 MB per connection.
    db->exec("PRAGMA cache_size=-16000");
    return db;
}

}  // namespace

// One document of a commit: what it found and what the commit's writes leave.
struct Engine::PendingDoc {
    QString path;
    QString parent;
    QString id;
    // Empty when the document did not exist as the commit began; originalVersion is then 0.
    std::optional<Fields> original;
    qint64 originalVersion = 0;
    // The state after the writes handled so far. Empty means the document will not exist, so
    // original and result together tell create, update, delete and no-op apart.
    std::optional<Fields> result;
    // An update found no document: the rules judge the write on its absence, and a caller
    // they let write it learns that it is missing.
    bool updatesMissing = false;
};

std::shared_ptr<Engine> Engine::open(const QString& folder) {
    base::private_files::makeFolder(folder);
    // The folder must exist by now: canonicalFilePath() returns an empty string for a missing
    // path. The canonical form makes two spellings of one folder, such as through a symlink, share
    // an engine.
    const QString key = QFileInfo(folder).canonicalFilePath();
    if (auto existing = registry().value(key).lock()) return existing;
    // The store holds every account's chats and secrets: nothing in its folder is for the
    // machine's other accounts, whatever an older version or another program left there.
    base::private_files::mendTree(key);
    // Made before SQLite opens it, because SQLite gives its -wal and -shm files the permissions of
    // the database file.
    base::private_files::makeFile(key + u'/' + QLatin1String(kDocumentFile));
    // The constructor is private, so std::make_shared cannot reach it. The engine is registered
    // only after it is fully built; if the constructor throws, no entry is left behind.
    std::shared_ptr<Engine> engine(new Engine(key));
    registry().insert(key, engine);
    return engine;
}

Engine::Engine(QString folder)
    : folder_(std::move(folder)),
      db_(openDocuments(folder_)),
      listeners_(static_cast<ListenerSource&>(*this)) {
    // The order matters: the executor takes a reference to the schema, and both use the database
    // and cache_, which exist by now as members declared earlier.
    schema_ = std::make_unique<StoreSchema>(*db_, cache_);
    executor_ = std::make_unique<QueryExecutor>(*db_, *schema_, cache_);
    changeLog_ = std::make_unique<ChangeLog>(
        *db_, folder_ + u'/' + QLatin1String(kDocumentFile) + QStringLiteral("-wal"),
        static_cast<ChangeSink&>(*this));
    // A store that cannot be written gets no table. The key lookups that need it come after
    // commit() has already refused such a store.
    if (db_->writeProblem().isEmpty()) {
        db_->exec(
            "CREATE TABLE IF NOT EXISTS commit_keys(key TEXT PRIMARY KEY, at_us INTEGER NOT NULL)");
    }
}

// Called inside the commit's write transaction, so the answer still holds when rememberOnce() adds
// the key. The reset ends the read, as the cached statement would otherwise stay open.
bool Engine::committedOnce(const QString& key) {
    Statement& find = db_->cached("SELECT 1 FROM commit_keys WHERE key = ?1");
    find.bind(1, key);
    const bool found = find.step();
    find.reset();
    return found;
}

// A plain INSERT, which fails on a key that is already there; commit() has looked with
// committedOnce() in the same transaction.
void Engine::rememberOnce(const QString& key, const Timestamp& now) {
    // 86,400,000,000 microseconds, too large for 32 bits, hence the LL on the first factor.
    constexpr qint64 kKeptUs = 24LL * 3600 * 1000 * 1000;
    const qint64 at = now.toDateTime().toMicrosecondsSinceEpoch();
    db_->cached("INSERT INTO commit_keys(key, at_us) VALUES(?1, ?2)")
        .bind(1, key)
        .bind(2, at)
        .exec();
    // Now and then, not at every commit.
    if (++onceKeysSincePrune_ >= 1000) {
        // The count lives in this engine and starts at 0, so a run with 999 keyed commits deletes
        // nothing. A day is therefore the least time a key is kept, not the exact one.
        onceKeysSincePrune_ = 0;
        db_->cached("DELETE FROM commit_keys WHERE at_us < ?1").bind(1, at - kKeptUs).exec();
    }
}

Engine::~Engine() {
    // Subscriptions that outlive their engine find nothing to cancel.
    registry().remove(folder_);
}

const QString& Engine::writeProblem() const {
    return db_->writeProblem();
}

// The hooks' tables are created in a transaction of their own, so they appear whole or not at all.
// Listeners are marked dirty at the end because new rules or views can change what they may see.
void Engine::setPolicy(StorePolicy policy) {
    policySet_ = true;
    policy_ = std::move(policy);
    if (policy_.hooks) {
        WriteTransaction tx(*db_);
        policy_.hooks->createSchema(*db_, folder_);
        tx.commit();
    }
    schema_->createProgramIndexes(policy_.indexes);
    listeners_.markAllDirty();
}

// Views, hooks and indexes stay as they are, and hasPolicy() does not change: rules alone do not
// count as a policy.
void Engine::setRules(std::shared_ptr<const Rules> rules) {
    policy_.rules = std::move(rules);
    listeners_.markAllDirty();
}

void Engine::setPollInterval(base::Millis interval) {
    changeLog_->setPollInterval(interval);
}

base::Millis Engine::pollInterval() const {
    return changeLog_->pollInterval();
}

// --- access

StoredLookup Engine::storedLookup() {
    // The lambda holds a bare pointer to the engine and must not outlive it. An invalid path or a
    // document that does not decode is answered as missing, so one bad document does not fail the
    // whole view.
    return [this](const QString& p) -> std::optional<Fields> {
        if (!path::isValidDocumentPath(p)) return std::nullopt;
        auto d = executor_->stored(path::parentOf(p), path::lastSegment(p),
                                   QueryExecutor::OnDamaged::Skip);
        return d ? std::optional<Fields>(std::move(d->data)) : std::nullopt;
    };
}

// An empty ReaderView means "serve as stored"; callers test it as a bool before using it.
ReaderView Engine::viewFor(const Identity& who, const QString& collection) {
    if (who.admin || !viewsCollection(collection)) return {};
    // Identity and collection are captured by value, so the view stays usable after the caller's
    // arguments are gone.
    return [who, collection, views = policy_.views, lookup = storedLookup()](
               const QString& id, const Fields& data) -> std::optional<Fields> {
        return views->apply(who, path::join(collection, id), data, lookup);
    };
}

bool Engine::viewsCollection(const QString& collection) const {
    return policy_.views && policy_.views->viewsCollection(collection);
}

std::optional<QString> Engine::viewedThrough(const QString& changedPath) const {
    return policy_.views ? policy_.views->viewedThrough(changedPath) : std::nullopt;
}

// An empty result means that this reader may not see the document, not that it is missing from the
// store.
std::optional<Fields> Engine::viewOf(const Identity& who, const QString& collection,
                                     const QString& id, const Fields& data) {
    if (const ReaderView view = viewFor(who, collection)) return view(id, data);
    return data;
}

StoreReads Engine::storeReads() {
    StoreReads reads;
    reads.get = [this](const QString& p) -> std::optional<Fields> {
        if (!path::isValidDocumentPath(p)) return std::nullopt;
        auto d = executor_->stored(path::parentOf(p), path::lastSegment(p));
        return d ? std::optional<Fields>(d->data) : std::nullopt;
    };
    reads.findWhere = [this](const QString& c, const QString& f, const Value& v, int limit) {
        return findEqual(c, f, v, limit);
    };
    return reads;
}

// A null data pointer means there is no document. The rules are asked all the same, so a caller
// without access gets a refusal and does not learn that the path is empty.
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
    // Validity is checked for admins too; only the rules are skipped for them.
    throwIfInvalid(q);
    if (who.admin) return;
    AccessRequest request;
    request.kind = Access::List;
    request.path = q.collectionPath;
    request.query = &q;
    request.identity = &who;
    checkAccess(request, policy_, storeReads());
}

// --- reads

QList<std::pair<QString, Fields>> Engine::findEqual(const QString& collection, const QString& field,
                                                    const Value& value, int limit) {
    QList<std::pair<QString, Fields>> out;
    // Zero or a negative limit finds nothing; it does not mean "no limit".
    if (limit <= 0) return out;
    const QueryData q{collection, {Filter{field, FilterOp::Equal, value}}, {}, limit, {}};
    PlanOptions options;
    // Rules call this while a commit's transaction is open, so a lookup must not create an index
    // as a side effect.
    options.makesIndexes = false;
    for (ResultDoc& d : executor_->rows(planQuery(q, *schema_, options)))
        out.append({std::move(d.id), std::move(d.data)});
    return out;
}

std::optional<StoredDoc> Engine::read(const QString& path, const Identity& who) {
    if (!path::isValidDocumentPath(path)) {
        throw BackendError(QString::fromLatin1(code::kInvalidArgument),
                           QStringLiteral("Invalid document path \"%1\".").arg(path));
    }
    const QString parent = path::parentOf(path);
    auto doc = executor_->stored(parent, path::lastSegment(path));
    // Comes before any result is returned, so even "missing" is told only to those who pass the
    // check.
    checkRead(who, path, doc ? &doc->data : nullptr);
    if (doc) {
        if (const ReaderView view = viewFor(who, parent)) {
            std::optional<Fields> seen = view(path::lastSegment(path), doc->data);
            // A hidden document looks just like a missing one. When it is visible, only the fields
            // are replaced and the version stays the stored one.
            if (!seen) return std::nullopt;
            doc->data = std::move(*seen);
        }
    }
    return doc;
}

QList<ResultDoc> Engine::query(const QueryData& q, const Identity& who) {
    // The rules judge the query as a whole, once, and not each document it returns; hiding single
    // documents is the view's work.
    checkQuery(who, q);
    const ReaderView view = viewFor(who, q.collectionPath);
    PlanOptions options;
    options.viewed = bool(view);
    return executor_->rows(planQuery(q, *schema_, options), view);
}

qint64 Engine::count(const QueryData& q, const Identity& who) {
    checkQuery(who, q);
    // What the reader may not see is not counted: such a count runs the query on the views.
    const ReaderView view = viewFor(who, q.collectionPath);
    PlanOptions options;
    options.count = true;
    options.viewed = bool(view);
    return executor_->count(planQuery(q, *schema_, options), view);
}

std::optional<StoredDoc> Engine::stored(const QString& path) {
    return executor_->stored(path::parentOf(path), path::lastSegment(path),
                             QueryExecutor::OnDamaged::Skip);
}

// --- writes

void Engine::checkWrites(const QList<PendingDoc>& pending, const QHash<QString, qsizetype>& indexOf,
                         const Identity& who) {
    StoreReads reads;
    // Nothing has been written yet, so the executor still gives the state before the commit.
    reads.get = [this](const QString& p) -> std::optional<Fields> {
        if (!path::isValidDocumentPath(p)) return std::nullopt;
        auto d = executor_->stored(path::parentOf(p), path::lastSegment(p),
                                   QueryExecutor::OnDamaged::Empty);
        return d ? std::optional<Fields>(d->data) : std::nullopt;
    };
    // Lays the commit's results over the store. If a commit creates a/1 and b/1, the rule for b/1
    // finds a/1 through getAfter but not through get; a document that the commit deletes is
    // missing here. Both captures are references, so this must not outlive the call.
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
        // Judged by the net effect, not by the single writes: a Set on an existing document is an
        // Update, on a missing one a Create. A document that ends up absent is a Delete even if it
        // never existed.
        request.kind = !p.result                        ? Access::Delete
                       : p.original || p.updatesMissing ? Access::Update
                                                        : Access::Create;
        request.path = p.path;
        request.identity = &who;
        request.before = p.original ? &*p.original : nullptr;
        request.after = p.result ? &*p.result : nullptr;
        checkAccess(request, policy_, reads);
    }
}

bool Engine::commit(const QList<Write>& writes, const Identity& who,
                    const QHash<QString, qint64>* expectedVersions, const QString& onceKey) {
    // Work that needs no database comes first, so a refused or empty commit never opens a
    // transaction.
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

    // What the commit decides on is read inside the transaction that writes. Each return or throw
    // before tx.commit() rolls everything back.
    WriteTransaction tx(*db_);
    schema_->refreshIfChanged();
    // Success without writing: the earlier commit under this key already did the work.
    if (!onceKey.isEmpty() && committedOnce(onceKey)) return true;

    if (expectedVersions) {
        for (auto it = expectedVersions->begin(); it != expectedVersions->end(); ++it) {
            auto current = executor_->stored(path::parentOf(it.key()), path::lastSegment(it.key()),
                                             QueryExecutor::OnDamaged::Empty);
            // Version 0 stands for "was missing". If a transaction read nothing at a path and the
            // document now has version 7, 7 != 0 and the caller has to start over.
            if ((current ? current->version : 0) != it.value()) return false;  // rolled back
        }
    }

    // Taken once, so all server timestamps in a commit are equal.
    const Timestamp now = serverNow();
    QList<PendingDoc> pending;
    QHash<QString, qsizetype> indexOf;
    for (const Write& w : writes) {
        // Writes to the same path share one entry and build on each other's result, so a Set
        // followed by an Update ends as one row and one change.
        auto found = indexOf.find(w.path);
        if (found == indexOf.end()) {
            PendingDoc p;
            p.path = w.path;
            p.parent = path::parentOf(w.path);
            p.id = path::lastSegment(w.path);
            // A document that does not decode can still be replaced or removed.
            if (auto stored = executor_->stored(p.parent, p.id, QueryExecutor::OnDamaged::Empty)) {
                p.original = stored->data;
                p.originalVersion = stored->version;
            }
            p.result = p.original;
            found = indexOf.insert(w.path, pending.size());
            pending.append(std::move(p));
        }
        // Taken after the append, which may move the list's elements.
        PendingDoc& p = pending[*found];
        switch (w.type) {
            case Write::Type::Set:
                p.result = applySet(w.data, now);
                break;
            case Write::Type::Merge:
                // Merging into a missing document starts from no fields and so creates it.
                p.result = applyMerge(p.result.value_or(Fields()), w.data, now);
                break;
            case Write::Type::Update:
                // Judged as the update of nothing; it fails below unless the rules refuse it.
                if (!p.result) p.updatesMissing = true;
                // What counts is the state at this point of the commit: an Update after a Set of
                // the same path is fine, one after a Delete is marked missing. The mark stays,
                // whatever later writes do.
                p.result = applyUpdate(p.result.value_or(Fields()), w.data, now);
                break;
            case Write::Type::Delete:
                p.result.reset();
                break;
        }
    }

    // Every document is checked before the first row is written.
    if (!who.admin) checkWrites(pending, indexOf, who);
    for (const PendingDoc& p : pending) {
        if (p.updatesMissing) {
            // That it is missing is told only to a caller who may read the path: whatever an
            // update's rule lets through with nothing there, it tells no more than a get.
            checkRead(who, p.path, nullptr);
            throw BackendError(QString::fromLatin1(code::kNotFound),
                               QStringLiteral("No document to update: %1").arg(p.path));
        }
    }
    // Runs parallel to pending, with empty entries for deletions. All size limits are checked
    // here, before the first row changes.
    QList<QByteArray> encoded(pending.size());
    for (qsizetype i = 0; i < pending.size(); ++i) {
        const PendingDoc& p = pending[i];
        if (!p.result) continue;
        write_limits::checkDocument(p.path, *p.result);
        encoded[i] = encodeFields(*p.result);
        write_limits::checkEncodedSize(p.path, encoded[i]);
    }

    // One number for the whole commit: if seq was 41, each document written gets version 42. The
    // reset matters because SQLite will not commit while a writing statement is unfinished.
    Statement& seqStmt = db_->cached("UPDATE meta SET v = v + 1 WHERE k = 'seq' RETURNING v");
    qint64 seq = 0;
    if (seqStmt.step()) seq = seqStmt.columnInt(0);
    seqStmt.reset();

    Statement& upsert = db_->cached(
        "INSERT OR REPLACE INTO docs(parent, id, version, data) VALUES(?1, ?2, ?3, ?4)");
    Statement& del = db_->cached("DELETE FROM docs WHERE parent = ?1 AND id = ?2");
    int changed = 0;
    for (qsizetype i = 0; i < pending.size(); ++i) {
        const PendingDoc& p = pending[i];
        if (!p.result && !p.original) continue;  // deleting a missing document changes nothing
        if (p.result) {
            // A write that leaves the fields as they were still stores the new version, so
            // transactions that read the old one will retry.
            upsert.bind(1, p.parent).bind(2, p.id).bind(3, seq).bindBlob(4, encoded[i]).exec();
        } else {
            del.bind(1, p.parent).bind(2, p.id).exec();
        }
        const Fields* before = p.original ? &*p.original : nullptr;
        const Fields* after = p.result ? &*p.result : nullptr;
        // Index rows and the hooks' own tables change in the same transaction as the document; an
        // exception from either undoes the commit.
        schema_->writeIndexRows(p.parent, p.id, before, after);
        if (policy_.hooks) policy_.hooks->changed(*db_, folder_, p.path, before, after);
        changeLog_->record(seq, p.path, p.originalVersion, before);
        ++changed;
    }
    const qint64 lastRow = changeLog_->closeCommit(seq);
    // Stored together with the writes, so a client that sends again finds either both or neither.
    if (!onceKey.isEmpty()) rememberOnce(onceKey, now);
    tx.commit();

    // From here on the commit stands. Cache and listeners are touched only now, so they never show
    // data that was rolled back.
    changeLog_->committed(seq, changed, lastRow);
    for (const PendingDoc& p : pending) {
        if (!p.result && !p.original) continue;
        std::optional<StoredDoc> stored;
        if (p.result) {
            stored = StoredDoc{*p.result, seq};
            // Estimated from the fields' count: the encoded form was not kept.
            cache_.put(p.path, *p.result, seq, 32 * p.result->size());
        } else {
            cache_.drop(p.path);
        }
        const QList<DocumentChange> changes{{p.original, p.result}};
        // A deletion passes a pointer to an empty optional, which says "known to be gone".
        listeners_.changed(p.path, &stored, &changes);
    }
    return true;
}

// --- listeners

Engine::ListenerId Engine::listenDocument(
    const QString& path, IdentityFn who,
    std::function<void(const std::optional<StoredDoc>&)> onData, ErrorFn onError) {
    const ListenerId id =
        listeners_.listenDocument(path, std::move(who), std::move(onData), std::move(onError));
    listeningChanged();
    return id;
}

Engine::ListenerId Engine::listenQuery(const QueryData& query, IdentityFn who,
                                       std::function<void(const ResultList&)> onData,
                                       ErrorFn onError) {
    const ListenerId id =
        listeners_.listenQuery(query, std::move(who), std::move(onData), std::move(onError));
    listeningChanged();
    return id;
}

Engine::ListenerId Engine::listenCount(const QueryData& query, IdentityFn who,
                                       std::function<void(qint64)> onData, ErrorFn onError) {
    const ListenerId id =
        listeners_.listenCount(query, std::move(who), std::move(onData), std::move(onError));
    listeningChanged();
    return id;
}

void Engine::unlisten(ListenerId id) {
    listeners_.unlisten(id);
    listeningChanged();
}

// Must follow each added or removed listener, so that the change log knows whether anyone is
// listening.
void Engine::listeningChanged() {
    changeLog_->setListening(!listeners_.isEmpty());
}

qint64 Engine::evaluationsOf(ListenerId id) const {
    return listeners_.evaluationsOf(id);
}

qint64 Engine::fullRunsOf(ListenerId id) const {
    return listeners_.fullRunsOf(id);
}

void Engine::deliverPending() {
    listeners_.deliverPending();
}

// --- other processes

void Engine::pollNow() {
    changeLog_->poll();
}

// The change log's way to read a document: no rules and no view, as the listener set asks for
// those per reader through viewOf().
std::optional<StoredDoc> Engine::current(const QString& path) {
    try {
        return executor_->stored(path::parentOf(path), path::lastSegment(path));
    } catch (const std::exception&) {
        return std::nullopt;  // a document that does not decode lists as missing
    }
}

bool Engine::wantsEachChange(const QString& collection) const {
    return listeners_.followsCollection(collection);
}

void Engine::changed(const QString& path, const std::optional<StoredDoc>& now,
                     const QList<DocumentChange>* changes) {
    listeners_.changed(path, &now, changes);
}

void Engine::lostTrack() {
    // Emptied before the listeners are marked, so that their new runs read the database and not
    // outdated entries.
    cache_.clear();
    listeners_.markAllDirty();
}

}  // namespace backend::local
