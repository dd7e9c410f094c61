#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>

#include "backend/errors.h"
#include "backend/query.h"
#include "backend/references.h"
#include "backend/snapshots.h"
#include "backend/transaction.h"
#include "backend/write_batch.h"
#include "base/subscription.h"

namespace backend {

struct FirestoreSettings {
    bool persistenceEnabled = true;
    qint64 cacheSizeBytes = -1;  // -1: unlimited
};

// The document database client. References, queries, batches and transactions are values
// that call back into it; the embedded stand-in and any hosted adapter implement the
// virtual operations below.
class Firestore {
public:
    virtual ~Firestore() = default;

    [[nodiscard]] CollectionReference collection(const QString& path) { return {this, path}; }
    [[nodiscard]] DocumentReference doc(const QString& path) { return {this, path}; }
    [[nodiscard]] WriteBatch batch() { return WriteBatch(this); }

    // Runs `body` and commits its writes; reruns it (up to maxAttempts) when a document it read
    // changed before the commit. A throw inside the body aborts with nothing written. The
    // body must be a free or member coroutine whose parameters are taken by value.
    template <typename T>
    QCoro::Task<T> runTransaction(std::function<QCoro::Task<T>(Transaction&)> body,
                                  int maxAttempts = 5);

    // Applied once before first use; a second call, or one after first use, throws
    // base::StateError("settings already locked").
    virtual void applySettings(const FirestoreSettings& settings) = 0;

    // --- operations the value types call
    virtual QCoro::Task<DocumentSnapshot> getDocument(const QString& path) = 0;
    virtual QCoro::Task<QuerySnapshot> runQuery(const QueryData& query) = 0;
    // The number of documents the query matches (the hosted database's count aggregation).
    virtual QCoro::Task<qint64> runCount(const QueryData& query) = 0;
    virtual QCoro::Task<> commit(QList<Write> writes) = 0;
    virtual base::Subscription listenDocument(const QString& path,
                                              std::function<void(const DocumentSnapshot&)> onData,
                                              std::function<void(std::exception_ptr)> onError) = 0;
    virtual base::Subscription listenQuery(const QueryData& query,
                                           std::function<void(const QuerySnapshot&)> onData,
                                           std::function<void(std::exception_ptr)> onError) = 0;
    // The count first, then every changed count.
    virtual base::Subscription listenCount(const QueryData& query,
                                           std::function<void(qint64)> onData,
                                           std::function<void(std::exception_ptr)> onError) = 0;
    virtual QCoro::Task<DocumentSnapshot> transactionGet(TransactionState& state,
                                                         const QString& path) = 0;
    // False when a document the transaction read has changed.
    virtual QCoro::Task<bool> commitTransaction(const TransactionState& state) = 0;
};

template <typename T>
QCoro::Task<T> Firestore::runTransaction(std::function<QCoro::Task<T>(Transaction&)> body,
                                         int maxAttempts) {
    for (int attempt = 1;; ++attempt) {
        Transaction tx(this);
        if constexpr (std::is_void_v<T>) {
            co_await body(tx);
            if (co_await commitTransaction(tx.state())) co_return;
        } else {
            T result = co_await body(tx);
            if (co_await commitTransaction(tx.state())) co_return result;
        }
        if (attempt >= maxAttempts) {
            throw BackendError(
                QString::fromLatin1(code::kAborted),
                QStringLiteral(
                    "Transaction failed: too much contention on the documents it read."));
        }
    }
}

}  // namespace backend
