#pragma once

#include <QFileSystemWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "backend/local/access_checker.h"
#include "backend/local/result_update.h"
#include "backend/local/rules.h"
#include "backend/local/store_policy.h"
#include "backend/query.h"
#include "backend/value.h"
#include "backend/write_batch.h"
#include "base/date_time.h"

namespace backend::local {

class Database;

struct StoredDoc {
    Fields data;
    qint64 version = 0;  // the commit that wrote it
};

// The embedded document store of one backend folder: a SQLite database (WAL) shared by
// every instance of the program on the machine. It evaluates queries through field indexes
// (those of the policy's program indexes made with the store, others on first use), checks
// every access through the policy, and keeps live listeners current from each commit's
// changed documents: its own commits at once, other processes' through a short poll of the
// change log. A listened result is updated in place; a query runs again only when a
// limited result lost members it cannot replace.
class Engine final : public QObject {
    Q_OBJECT

public:
    using ListenerId = quint64;
    using IdentityFn = std::function<Identity()>;
    using ErrorFn = std::function<void(std::exception_ptr)>;

    // One engine per folder and process; clients of the same folder share it.
    [[nodiscard]] static std::shared_ptr<Engine> open(const QString& folder);
    ~Engine() override;

    [[nodiscard]] const QString& folder() const { return folder_; }
    [[nodiscard]] Database& database() { return *db_; }
    // Why this process cannot write the store (which names the file); empty when it can. An
    // unwritable store is opened read-only and refuses every commit with this text.
    [[nodiscard]] const QString& writeProblem() const;

    // What the store knows of the product it serves (store_policy.h); a fresh engine allows
    // everything and serves documents as stored until it has one.
    void setPolicy(StorePolicy policy);
    [[nodiscard]] bool hasPolicy() const { return policySet_; }
    [[nodiscard]] const StorePolicy& policy() const { return policy_; }
    // Replaces the policy's rules alone.
    void setRules(std::shared_ptr<const Rules> rules);
    void setPollInterval(base::Millis interval);
    [[nodiscard]] base::Millis pollInterval() const { return pollInterval_; }

    // Reads and writes; each throws BackendError (permission-denied, not-found, ...).
    [[nodiscard]] std::optional<StoredDoc> read(const QString& path, const Identity& who);
    [[nodiscard]] QList<ResultDoc> query(const QueryData& query, const Identity& who);
    // The number of documents the query matches (at most its limit), from an index where
    // the query's shape has one, without reading the documents.
    [[nodiscard]] qint64 count(const QueryData& query, const Identity& who);
    // With expectedVersions (a transaction's reads), returns false and writes nothing when
    // one of those documents changed.
    bool commit(const QList<Write>& writes, const Identity& who,
                const QHash<QString, qint64>* expectedVersions = nullptr);

    ListenerId listenDocument(const QString& path, IdentityFn who,
                              std::function<void(const std::optional<StoredDoc>&)> onData,
                              ErrorFn onError);
    ListenerId listenQuery(const QueryData& query, IdentityFn who,
                           std::function<void(const ResultList&)> onData, ErrorFn onError);
    // The count first, then every changed count, kept up to date from each commit.
    ListenerId listenCount(const QueryData& query, IdentityFn who,
                           std::function<void(qint64)> onData, ErrorFn onError);
    void unlisten(ListenerId id);

    // Figures for tests and benchmarks.
    // How often a commit made the engine look at the listener, and how often its query (or
    // count) ran in full for it.
    [[nodiscard]] qint64 evaluationsOf(ListenerId id) const;
    [[nodiscard]] qint64 fullRunsOf(ListenerId id) const;
    [[nodiscard]] ListenerId lastListenerId() const { return nextListenerId_ - 1; }
    [[nodiscard]] qint64 decodedCacheBytes() const { return cacheBytes_[0] + cacheBytes_[1]; }
    [[nodiscard]] int listenerCount() const { return int(listeners_.size()); }
    // Reads other processes' commits now instead of at the next poll.
    void pollNow();
    // Runs the listeners that commits have made due now instead of in the next turn of the
    // event loop: a writer's own listeners see its write before the write's task completes.
    void deliverPending();

private:
    struct Listener;
    struct PendingDoc;

    explicit Engine(QString folder);

    [[nodiscard]] static std::shared_ptr<Listener> queryListener(const QueryData& query);
    ListenerId addListener(std::shared_ptr<Listener> l, IdentityFn who, ErrorFn onError);

    void createSchema();
    void createProgramIndexes(const QList<ProgramIndex>& indexes);
    void loadIndexDefs();
    void refreshIndexDefsIfChanged();
    void ensureIndex(const QString& parent, const QString& field);
    [[nodiscard]] QSet<QString> indexedFields(const QString& parent) const;
    void writeIndexRows(const QString& parent, const QString& id, const Fields* oldData,
                        const Fields* newData);

    // What a read of a stored document that does not decode gives: the error (a single read),
    // nothing (queries, indexes: it is passed over) or an empty document that a write replaces.
    enum class OnDamaged { Throw, Skip, Empty };
    [[nodiscard]] std::optional<StoredDoc> readStored(const QString& parent, const QString& id,
                                                      OnDamaged onDamaged = OnDamaged::Throw);
    // Decodes a query row; nothing for a document that does not decode (logged once).
    [[nodiscard]] const Fields* decodeRow(const QString& path, qint64 version,
                                          const QByteArray& blob);
    [[nodiscard]] const Fields& decodeCached(const QString& path, qint64 version,
                                             const QByteArray& blob);
    void cacheDecoded(const QString& path, StoredDoc doc, qsizetype encodedSize);
    void dropCached(const QString& path);
    void clearCache();
    // One reader's view of a document of a collection (by id): none when it is withheld. An
    // empty function: the documents are served as stored.
    using View = std::function<std::optional<Fields>(const QString& id, const Fields& data)>;
    [[nodiscard]] View viewFor(const Identity& who, const QString& collection);
    [[nodiscard]] bool viewsCollection(const QString& collection) const;
    [[nodiscard]] StoredLookup storedLookup();
    // Filters, order and limit are applied to the views of the candidates.
    [[nodiscard]] QList<ResultDoc> queryUnchecked(const QueryData& query, const View& view = {});
    [[nodiscard]] std::optional<qint64> countFromIndex(const QueryData& query);
    // A composite index of an equality field and an order field, when the parent has one.
    [[nodiscard]] std::optional<QString> compositeFor(const QString& parent, const QueryData& q,
                                                      const QString& orderField,
                                                      QByteArray* prefix) const;
    // A list, count or live query, judged before anything is read.
    void checkQuery(const Identity& who, const QueryData& query);
    // Equality lookup for the rules: through an index when there is one, else a scan; makes no
    // index.
    [[nodiscard]] QList<std::pair<QString, Fields>> findEqual(const QString& parent,
                                                              const QString& field,
                                                              const Value& value, int limit);
    void checkRead(const Identity& who, const QString& path, const Fields* data);
    [[nodiscard]] StoreReads storeReads();

    [[nodiscard]] qint64 lastInsertRow();
    // One commit's change of a document: what it found and what it left (none: missing).
    struct Transition {
        std::optional<Fields> before;
        std::optional<Fields> after;
    };
    // The document at `path` now (null: read it) and the commits that changed it since the
    // listeners last looked (null: not known, counts are taken again).
    void markChanged(const QString& path, const std::optional<StoredDoc>* now,
                     const QList<Transition>* transitions);
    void markViewChanged(Listener& l, const QString& id, const std::optional<StoredDoc>& now);
    void markAllDirty();
    void scheduleFlush();
    void flush();
    void evaluate(Listener& l);
    void poll();
    void updatePolling();
    void watchLog();

    QString folder_;
    std::unique_ptr<Database> db_;
    StorePolicy policy_;
    bool policySet_ = false;
    QHash<QString, QSet<QString>> indexDefs_;  // parent collection -> indexed fields
    QHash<QString, QSet<QString>>
        groupIndexDefs_;  // collection id -> fields indexed in every such collection
    qint64 indexVersion_ = -1;
    // Decoded documents in two generations bounded by their estimated size: a full young
    // generation becomes the old one, and a hit in the old one moves back.
    struct CachedDoc {
        Fields data;
        qint64 version = 0;
        qint64 bytes = 0;
    };
    QHash<QString, CachedDoc> cache_[2];
    qint64 cacheBytes_[2] = {0, 0};
    QSet<QString> damagedLogged_;

    std::map<ListenerId, std::shared_ptr<Listener>> listeners_;
    QHash<QString, QSet<ListenerId>> byDocPath_;
    QHash<QString, QSet<ListenerId>> byCollection_;
    QSet<ListenerId> dirty_;
    ListenerId nextListenerId_ = 1;
    bool flushScheduled_ = false;

    // Other processes' commits append to the write-ahead log: a change of that file starts a
    // look at the change log (and a second one shortly after, for a commit still being
    // finished); a slow poll backs it up.
    QFileSystemWatcher logWatcher_;
    QTimer settleTimer_;
    QTimer pollTimer_;
    base::Millis pollInterval_{1000};
    qint64 lastDataVersion_ = -1;
    qint64 lastChangeRow_ = 0;
    // Commits of ours that the poll will read back among others' (their changes are applied).
    QSet<qint64> ownSeqs_;
};

}  // namespace backend::local
