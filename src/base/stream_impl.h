#pragma once
// Template bodies of stream.h that need the promise.

#include "base/promise.h"

namespace base {

template <typename T>
QCoro::Task<T> firstValue(Stream<T> stream) {
    Promise<T> promise;
    Subscription sub =
        stream.listen([promise](const T& v) mutable { promise.resolve(v); },
                      [promise](std::exception_ptr e) mutable { promise.reject(e); });
    T value = co_await promise;
    co_return value;
}

}  // namespace base
