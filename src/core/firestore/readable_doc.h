#pragma once

#include <qcoro/qcorotask.h>

#include <exception>

#include "backend/references.h"
#include "backend/snapshots.h"
#include "backend/transaction.h"
#include "base/stream.h"

// The backend refuses a read of a document the caller may not read exactly as it refuses one
// of a document that is not there, so that the answer tells nothing of others' documents. To
// the caller both are a document that is not there: these reads give a missing snapshot for
// either (a chat they were removed from, a call that vanished, a request once deleted).
namespace readable_doc {

[[nodiscard]] bool isRefusal(std::exception_ptr error);
[[nodiscard]] QCoro::Task<backend::DocumentSnapshot> get(backend::DocumentReference ref);
[[nodiscard]] QCoro::Task<backend::DocumentSnapshot> get(backend::Transaction& tx,
                                                         backend::DocumentReference ref);
// The document's snapshots; a refusal is a missing snapshot, other errors are reported.
[[nodiscard]] base::Stream<backend::DocumentSnapshot> snapshots(backend::DocumentReference ref);

}  // namespace readable_doc
