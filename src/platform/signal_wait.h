#pragma once

#include <QObject>
#include <QString>

#include "base/errors.h"
#include "base/promise.h"

namespace platform {

// Rejects `promise` when `object` goes away before the promise is settled, so that a
// coroutine waiting on that object's signals ends instead of waiting for ever. The link
// lives as long as `context` (the waiting coroutine's own local QObject). The coroutine
// must still check its own QPointer after the co_await.
template <typename T>
void rejectWhenDestroyed(QObject* object, QObject* context, base::Promise<T> promise,
                         const QString& what) {
    QObject::connect(object, &QObject::destroyed, context, [promise, what]() mutable {
        promise.reject(
            std::make_exception_ptr(base::StateError(what + QStringLiteral(" was closed"))));
    });
}

}  // namespace platform
