/*
 * Declares the client through which one app instance reads, queries, counts, listens to and writes
 * documents in an Engine held by shared pointer. One-off requests come back as coroutine tasks,
 * while the listen calls return a base::Subscription and report through a data or an error
 * callback. A transaction's state travels in one TransactionState: transactionGet may change it,
 * and commitTransaction takes it read-only.
 */
#pragma once

#include <functional>
#include <memory>

#include "backend/firestore.h"
#include "backend/local/rules.h"

namespace backend::local {

class Engine;

// The document database client of the embedded backend: one per signed-in app instance.
// Every request carries the identity that `who` gives at that moment.
class LocalFirestore final : public Firestore {
public:
    LocalFirestore(std::shared_ptr<Engine> engine, std::function<Identity()> who);
    ~LocalFirestore() override;

    // Dereferences without a check, so the client needs a non-null engine. Its own share keeps the
    // reference valid while the client lives.
    [[nodiscard]] Engine& engine() { return *engine_; }

    void applySettings(const FirestoreSettings& settings) override;

    QCoro::Task<DocumentSnapshot> getDocument(const QString& path) override;
    QCoro::Task<QuerySnapshot> runQuery(const QueryData& query) override;
    QCoro::Task<qint64> runCount(const QueryData& query) override;
    QCoro::Task<> commit(QList<Write> writes) override;
    base::Subscription listenDocument(const QString& path,
                                      std::function<void(const DocumentSnapshot&)> onData,
                                      std::function<void(std::exception_ptr)> onError) override;
    base::Subscription listenQuery(const QueryData& query,
                                   std::function<void(const QuerySnapshot&)> onData,
                                   std::function<void(std::exception_ptr)> onError) override;
    base::Subscription listenCount(const QueryData& query, std::function<void(qint64)> onData,
                                   std::function<void(std::exception_ptr)> onError) override;
    QCoro::Task<DocumentSnapshot> transactionGet(TransactionState& state,
                                                 const QString& path) override;
    QCoro::Task<bool> commitTransaction(const TransactionState& state) override;

private:
    // Only raises the flag, so calling it again changes nothing.
    void used() { settingsLocked_ = true; }
    base::Subscription track(quint64 listenerId);

    // Left incomplete here, which the shared_ptr member below allows.
    struct Tracker;
    std::shared_ptr<Engine> engine_;
    std::shared_ptr<Tracker> tracker_;
    std::function<Identity()> who_;
    bool settingsLocked_ = false;
    FirestoreSettings settings_;
};

}  // namespace backend::local
