#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include "backend/value.h"

namespace backend {

// Callable cloud functions: a name and an argument map in, a result map out, or a
// BackendError. The caller's identity travels with the call.
class Functions {
public:
    virtual ~Functions() = default;
    virtual QCoro::Task<Fields> call(QString name, Fields arguments) = 0;
};

}  // namespace backend
