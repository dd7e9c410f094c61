#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>

#include "backend/write_batch.h"

namespace backend {

// What a transaction read (document path -> version seen, 0 for missing) and will write.
struct TransactionState {
    QHash<QString, qint64> reads;
    QList<Write> writes;
};

// The handle a transaction body reads and writes through. Reads come first; the writes
// are committed only when no document that was read has changed meanwhile.
class Transaction final {
public:
    explicit Transaction(Firestore* firestore) : firestore_(firestore) {}

    [[nodiscard]] QCoro::Task<DocumentSnapshot> get(const DocumentReference& ref);
    Transaction& set(const DocumentReference& ref, const Fields& data, SetOptions options = {});
    Transaction& update(const DocumentReference& ref, const Fields& fields);
    Transaction& remove(const DocumentReference& ref);

    [[nodiscard]] TransactionState& state() { return state_; }

private:
    Firestore* firestore_;
    TransactionState state_;
};

}  // namespace backend
