#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "backend/local/access_checker.h"
#include "backend/local/change_log.h"
#include "backend/local/decoded_cache.h"
#include "backend/local/document_store.h"
#include "backend/local/listener_set.h"
#include "backend/local/query_executor.h"
#include "backend/local/result_list.h"
#include "backend/local/rules.h"
#include "backend/local/store_policy.h"
#include "backend/local/store_schema.h"
#include "backend/local/stored_doc.h"
#include "backend/query.h"
#include "backend/value.h"
#include "backend/write_batch.h"
#include "base/date_time.h"

namespace backend::local {

class Database;

// The embedded document store of one backend folder: a SQLite database (WAL) shared by
// every instance of the program on the machine. It puts together its pieces: the tables and
// field indexes (StoreSchema), the decoded documents (DecodedCache), one planner and one
// executor for every read (planQuery, QueryExecutor), the live listeners (ListenerSet) and the
// change log that brings other processes' commits to them (ChangeLog). Every access is checked
// through the policy it is handed (checkAccess).
class Engine final : public QObject,
                     public DocumentStore,
                     private ListenerSource,
                     private ChangeSink {
    Q_OBJECT

public:
    using ListenerId = ListenerSet::Id;
    using IdentityFn = ListenerSet::IdentityFn;
    using ErrorFn = ListenerSet::ErrorFn;
    static_assert(std::is_same_v<ListenerId, DocumentStore::ListenerId> &&
                  std::is_same_v<ErrorFn, DocumentStore::ErrorFn>);

    // One engine per folder and process; clients of the same folder share it.
    [[nodiscard]] static std::shared_ptr<Engine> open(const QString& folder);
    ~Engine() override;

    [[nodiscard]] const QString& folder() const { return folder_; }
    [[nodiscard]] Database& database() { return *db_; }
    // Why this process cannot write the store (which names the file); empty when it can. An
    // unwritable store is opened read-only and refuses every commit with this text.
    [[nodiscard]] const QString& writeProblem() const override;

    // What the store knows of the product it serves (store_policy.h); a fresh engine allows
    // everything and serves documents as stored until it has one.
    void setPolicy(StorePolicy policy);
    [[nodiscard]] bool hasPolicy() const { return policySet_; }
    [[nodiscard]] const StorePolicy& policy() const { return policy_; }
    // Replaces the policy's rules alone.
    void setRules(std::shared_ptr<const Rules> rules);
    void setPollInterval(base::Millis interval);
    [[nodiscard]] base::Millis pollInterval() const;

    // Reads and writes; each throws BackendError (permission-denied, not-found, ...).
    [[nodiscard]] std::optional<StoredDoc> read(const QString& path, const Identity& who) override;
    [[nodiscard]] QList<ResultDoc> query(const QueryData& query, const Identity& who) override;
    // The number of documents the query matches (at most its limit), from an index where
    // the query's shape has one, without reading the documents.
    [[nodiscard]] qint64 count(const QueryData& query, const Identity& who) override;
    // With expectedVersions (a transaction's reads), returns false and writes nothing when
    // one of those documents changed. A write the rules refuse is refused whether its document
    // exists or not; an update of a missing document is "not-found" only to a caller the rules
    // would let write it. A commit with a `onceKey` that the store already committed under that
    // key (a client sending again what it could not see acknowledged) succeeds and writes
    // nothing; keys are kept for a day.
    bool commit(const QList<Write>& writes, const Identity& who,
                const QHash<QString, qint64>* expectedVersions = nullptr,
                const QString& onceKey = QString()) override;

    ListenerId listenDocument(const QString& path, IdentityFn who,
                              std::function<void(const std::optional<StoredDoc>&)> onData,
                              ErrorFn onError) override;
    ListenerId listenQuery(const QueryData& query, IdentityFn who,
                           std::function<void(const ResultList&)> onData, ErrorFn onError) override;
    // The count first, then every changed count, kept up to date from each commit.
    ListenerId listenCount(const QueryData& query, IdentityFn who,
                           std::function<void(qint64)> onData, ErrorFn onError) override;
    void unlisten(ListenerId id) override;

    // Figures for tests and benchmarks.
    // How often a commit made the engine look at the listener, and how often its query (or
    // count) ran in full for it.
    [[nodiscard]] qint64 evaluationsOf(ListenerId id) const;
    [[nodiscard]] qint64 fullRunsOf(ListenerId id) const;
    [[nodiscard]] ListenerId lastListenerId() const { return listeners_.lastId(); }
    [[nodiscard]] qint64 decodedCacheBytes() const { return cache_.bytes(); }
    [[nodiscard]] int listenerCount() const { return listeners_.size(); }
    // Reads other processes' commits now instead of at the next poll.
    void pollNow();
    // Runs the listeners that commits have made due now instead of in the next turn of the
    // event loop: a writer's own listeners see its write before the write's task completes.
    void deliverPending() override;

private:
    struct PendingDoc;

    explicit Engine(QString folder);

    [[nodiscard]] ReaderView viewFor(const Identity& who, const QString& collection);
    [[nodiscard]] StoredLookup storedLookup();
    [[nodiscard]] StoreReads storeReads();
    // Equality lookup for the rules: through an index when there is one, else a scan; makes no
    // index.
    [[nodiscard]] QList<std::pair<QString, Fields>> findEqual(const QString& collection,
                                                              const QString& field,
                                                              const Value& value, int limit);
    void checkRead(const Identity& who, const QString& path, const Fields* data);
    // Every document of a commit, judged before anything is written.
    void checkWrites(const QList<PendingDoc>& pending, const QHash<QString, qsizetype>& indexOf,
                     const Identity& who);
    void listeningChanged();
    [[nodiscard]] bool committedOnce(const QString& key);
    void rememberOnce(const QString& key, const Timestamp& now);

    // ListenerSource (read, query and count above)
    void checkQuery(const Identity& who, const QueryData& query) override;
    [[nodiscard]] bool viewsCollection(const QString& collection) const override;
    [[nodiscard]] std::optional<QString> viewedThrough(const QString& changedPath) const override;
    [[nodiscard]] std::optional<Fields> viewOf(const Identity& who, const QString& collection,
                                               const QString& id, const Fields& data) override;
    [[nodiscard]] std::optional<StoredDoc> stored(const QString& path) override;
    // ChangeSink
    [[nodiscard]] std::optional<StoredDoc> current(const QString& path) override;
    [[nodiscard]] bool wantsEachChange(const QString& collection) const override;
    void changed(const QString& path, const std::optional<StoredDoc>& now,
                 const QList<DocumentChange>* changes) override;
    void lostTrack() override;

    QString folder_;
    std::unique_ptr<Database> db_;
    StorePolicy policy_;
    bool policySet_ = false;
    DecodedCache cache_;
    std::unique_ptr<StoreSchema> schema_;
    std::unique_ptr<QueryExecutor> executor_;
    std::unique_ptr<ChangeLog> changeLog_;
    ListenerSet listeners_;
    int onceKeysSincePrune_ = 0;
};

}  // namespace backend::local
