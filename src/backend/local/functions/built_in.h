#pragma once

#include <qcoro/qcorotask.h>

#include "backend/local/local_functions.h"
#include "backend/value.h"

namespace backend::local {

class LocalFirestore;

// Registers every function of the stand-in on a new registry. Add a line there for a new one.
void registerBuiltInFunctions(LocalFunctions& functions);

// "approveDeviceLink": the member's phone approves a desktop's pairing request.
// Arguments "requestId" (optional) and "code" (optional, but one of them is needed).
QCoro::Task<Fields> approveDeviceLink(FunctionContext context, Fields arguments);

// Pending pairing requests whose time has passed become "expired" (so that nothing waits on
// them for ever); the number marked.
QCoro::Task<int> sweepExpiredLinkRequests(LocalFirestore& admin);

}  // namespace backend::local
