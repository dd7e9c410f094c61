#pragma once

#include <QCborMap>
#include <QHash>
#include <QObject>
#include <memory>

#include "backend/firestore.h"
#include "base/environment.h"

namespace backend::remote {

class ServerLink;

// The document database as the backend's server serves it. Reads and writes are requests;
// a write carries a key the server commits once, so that one sent again after a lost
// connection is not written twice. A live query is registered on the server, which pushes its
// results (the documents this client already holds only by id and version); after a lost
// connection each is registered again, and a result that did not change meanwhile is not
// delivered again. The server delivers a write's effect on this client's own live queries
// before it acknowledges the write.
class RemoteFirestore final : public QObject, public Firestore {
    Q_OBJECT

public:
    explicit RemoteFirestore(ServerLink& link, QObject* parent = nullptr);
    ~RemoteFirestore() override;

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

    // What the server sent of a live query ("snap", "lerr").
    void onEvent(const QCborMap& message);
    [[nodiscard]] int listenerCount() const { return int(listeners_.size()); }

private:
    struct Listener;

    base::Subscription add(std::shared_ptr<Listener> listener);
    void post(const Listener& listener);
    void postAll();
    void deliver(Listener& listener, const QCborMap& message);

    ServerLink& link_;
    qint64 nextListener_ = 1;
    QHash<qint64, std::shared_ptr<Listener>> listeners_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool settingsLocked_ = false;
};

}  // namespace backend::remote
