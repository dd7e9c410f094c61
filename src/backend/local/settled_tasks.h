#pragma once

#include <qcoro/qcorotask.h>

#include <exception>

namespace backend::local {

// Tasks that are settled when they are made: the stand-in does its work at once and hands
// back a task, as the hosted backend's client does.
template <typename T>
QCoro::Task<T> ready(T value) {
    co_return value;
}

inline QCoro::Task<> readyVoid() {
    co_return;
}

template <typename T>
QCoro::Task<T> failed(std::exception_ptr error) {
    std::rethrow_exception(error);
    co_return T();
}

inline QCoro::Task<> failedVoid(std::exception_ptr error) {
    std::rethrow_exception(error);
    co_return;
}

}  // namespace backend::local
