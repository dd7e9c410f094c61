/*
 * Collects document writes in call order and hands them to the Firestore engine in one commit. The
 * set, update and remove methods only append to the shared list and return the batch for chaining;
 * problems surface from the commit's task.
 */
#include "backend/write_batch.h"

#include "backend/errors.h"
#include "backend/firestore.h"

namespace backend {
namespace {

// Being a coroutine, it stores the exception in its task, so the caller meets it on awaiting and
// not from the call itself.
QCoro::Task<> failBatch(QString code, QString reason) {
    throw BackendError(code, reason);
    co_return;
}

}  // namespace

WriteBatch& WriteBatch::set(const DocumentReference& ref, const Fields& data, SetOptions options) {
    writes_.append(Write{options.merge ? Write::Type::Merge : Write::Type::Set, ref.path(), data,
                         ref.isValid()});
    return *this;
}

WriteBatch& WriteBatch::update(const DocumentReference& ref, const Fields& fields) {
    writes_.append(Write{Write::Type::Update, ref.path(), fields, ref.isValid()});
    return *this;
}

WriteBatch& WriteBatch::remove(const DocumentReference& ref) {
    writes_.append(Write{Write::Type::Delete, ref.path(), {}, ref.isValid()});
    return *this;
}

QCoro::Task<> WriteBatch::commit() {
    if (committed_) {
        return failBatch(QString::fromLatin1(code::kFailedPrecondition),
                         QStringLiteral("A write batch can be committed only once."));
    }
    // Set before the size check, so a batch refused for holding 501 writes is spent too, and a
    // second commit reports the failed precondition.
    committed_ = true;
    if (writes_.size() > kMaxWrites) {
        return failBatch(QString::fromLatin1(code::kInvalidArgument),
                         QStringLiteral("A write batch holds at most %1 writes; this one has %2.")
                             .arg(kMaxWrites)
                             .arg(writes_.size()));
    }
    return firestore_->commit(writes_);
}

}  // namespace backend
