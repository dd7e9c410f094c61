/*
 * Wraps a plain read, a read within a transaction and a listener so that a permission-denied error
 * becomes a snapshot without data. Each asks isRefusal about the error it caught and passes any
 * other error on unchanged.
 */
#include "core/firestore/readable_doc.h"

#include "backend/errors.h"

namespace readable_doc {
namespace {

// Keeps the reference's path, so the caller can still tell which document was asked for.
backend::DocumentSnapshot missingSnapshot(const backend::DocumentReference& ref) {
    return backend::DocumentSnapshot(ref.firestore(), ref.path(), std::nullopt);
}

}  // namespace

// An exception_ptr shows its type only when rethrown. It must not be null, since rethrowing a null
// one is undefined.
bool isRefusal(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const backend::BackendError& e) {
        return e.code() == QLatin1String(backend::code::kPermissionDenied);
    } catch (...) {
        return false;
    }
}

QCoro::Task<backend::DocumentSnapshot> get(backend::DocumentReference ref) {
    std::exception_ptr error;
    try {
        // Awaited inside the try; otherwise a failed read would pass the handler by.
        co_return co_await ref.get();
    } catch (...) {
        error = std::current_exception();
    }
    if (!isRefusal(error)) std::rethrow_exception(error);
    co_return missingSnapshot(ref);
}

QCoro::Task<backend::DocumentSnapshot> get(backend::Transaction& tx,
                                           backend::DocumentReference ref) {
    std::exception_ptr error;
    try {
        // A refused document thus counts as absent, and the caller's transaction code can go on.
        co_return co_await tx.get(ref);
    } catch (...) {
        error = std::current_exception();
    }
    if (!isRefusal(error)) std::rethrow_exception(error);
    co_return missingSnapshot(ref);
}

base::Stream<backend::DocumentSnapshot> snapshots(backend::DocumentReference ref) {
    return base::Stream<backend::DocumentSnapshot>(
        [ref](base::Stream<backend::DocumentSnapshot>::DataFn onData,
              base::Stream<backend::DocumentSnapshot>::ErrorFn onError) {
            // Captured by value, because an error may arrive long after this function has
            // returned.
            return ref.listen(onData, [ref, onData, onError](std::exception_ptr error) {
                if (isRefusal(error))
                    onData(missingSnapshot(ref));
                else
                    onError(error);
            });
        });
}

}  // namespace readable_doc
