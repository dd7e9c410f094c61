/*
 * Queues a transaction's writes in its state in call order and hands reads, along with that same
 * state, to Firestore; nothing is committed here.
 */
#include "backend/transaction.h"

#include "backend/firestore.h"

namespace backend {
namespace {

QCoro::Task<DocumentSnapshot> failRead(QString path) {
    throw BackendError(QString::fromLatin1(code::kInvalidArgument),
                       QStringLiteral("Invalid path \"%1\".").arg(path));
    // Never reached, but a co_return makes this function a coroutine, so the error surfaces when
    // the task is awaited instead of escaping from get().
    co_return DocumentSnapshot();
}

}  // namespace

QCoro::Task<DocumentSnapshot> Transaction::get(const DocumentReference& ref) {
    if (!ref.isValid()) return failRead(ref.path());
    return firestore_->transactionGet(state_, ref.path());
}

Transaction& Transaction::set(const DocumentReference& ref, const Fields& data,
                              SetOptions options) {
    // An invalid reference does not fail here; it is queued with its validity flag false.
    state_.writes.append(Write{options.merge ? Write::Type::Merge : Write::Type::Set, ref.path(),
                               data, ref.isValid()});
    return *this;
}

Transaction& Transaction::update(const DocumentReference& ref, const Fields& fields) {
    state_.writes.append(Write{Write::Type::Update, ref.path(), fields, ref.isValid()});
    return *this;
}

Transaction& Transaction::remove(const DocumentReference& ref) {
    state_.writes.append(Write{Write::Type::Delete, ref.path(), {}, ref.isValid()});
    return *this;
}

}  // namespace backend
