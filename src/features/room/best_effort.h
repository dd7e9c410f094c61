#pragma once

#include <qcoro/qcorotask.h>

#include <utility>

// Awaits work whose failure changes nothing for the room screen (a leave, a route, a best-effort
// write): the error is dropped here, once, instead of at every caller.
template <typename T>
QCoro::Task<> bestEffort(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
}
