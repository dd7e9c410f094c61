#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include "backend/local/result_doc.h"
#include "backend/local/result_list.h"
#include "backend/local/rules.h"
#include "backend/local/stored_doc.h"
#include "backend/query.h"
#include "backend/write_batch.h"

namespace backend::local {

// What the backend's server asks of the store its clients reach: reads, queries, counts and
// commits judged as the given identity, and live listeners. The SQLite engine is the store of
// one machine; a store on a database server with replicas fills the same place.
class DocumentStore {
public:
    using ListenerId = quint64;
    using IdentityFn = std::function<Identity()>;
    using ErrorFn = std::function<void(std::exception_ptr)>;

    virtual ~DocumentStore() = default;

    // Why the store cannot be written (which names it); empty when it can.
    [[nodiscard]] virtual const QString& writeProblem() const = 0;
    // Each throws BackendError (permission-denied, not-found, ...).
    [[nodiscard]] virtual std::optional<StoredDoc> read(const QString& path,
                                                        const Identity& who) = 0;
    [[nodiscard]] virtual QList<ResultDoc> query(const QueryData& query, const Identity& who) = 0;
    [[nodiscard]] virtual qint64 count(const QueryData& query, const Identity& who) = 0;
    // All or nothing. With expectedVersions (a transaction's reads), false and nothing written
    // when one of those documents changed; a commit under a `onceKey` already committed
    // succeeds and writes nothing.
    virtual bool commit(const QList<Write>& writes, const Identity& who,
                        const QHash<QString, qint64>* expectedVersions = nullptr,
                        const QString& onceKey = QString()) = 0;

    virtual ListenerId listenDocument(const QString& path, IdentityFn who,
                                      std::function<void(const std::optional<StoredDoc>&)> onData,
                                      ErrorFn onError) = 0;
    virtual ListenerId listenQuery(const QueryData& query, IdentityFn who,
                                   std::function<void(const ResultList&)> onData,
                                   ErrorFn onError) = 0;
    virtual ListenerId listenCount(const QueryData& query, IdentityFn who,
                                   std::function<void(qint64)> onData, ErrorFn onError) = 0;
    virtual void unlisten(ListenerId id) = 0;
    // Runs the listeners a commit made due before the commit's caller goes on, so that a
    // writer's own listeners see its write before its reply.
    virtual void deliverPending() = 0;
};

}  // namespace backend::local
