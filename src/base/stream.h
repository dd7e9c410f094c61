#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "base/errors.h"
#include "base/subscription.h"

namespace base {

// A live stream of values: nothing happens until it is listened to; each listen() starts
// its own source and the returned Subscription stops it. An error is reported through
// onError and does not end the stream.
template <typename T>
class Stream final {
public:
    using value_type = T;
    using DataFn = std::function<void(const T&)>;
    using ErrorFn = std::function<void(std::exception_ptr)>;
    using ListenFn = std::function<Subscription(DataFn, ErrorFn)>;

    Stream() = default;
    explicit Stream(ListenFn listen) : listen_(std::move(listen)) {}

    [[nodiscard]] Subscription listen(DataFn onData, ErrorFn onError = {}) const {
        if (!listen_) return {};
        if (!onError) onError = [](std::exception_ptr) {};
        return listen_(std::move(onData), std::move(onError));
    }

    // A stream of f(value); a throw inside f reaches the listener as an error.
    template <typename F>
    [[nodiscard]] auto map(F f) const -> Stream<std::decay_t<std::invoke_result_t<F, const T&>>> {
        using U = std::decay_t<std::invoke_result_t<F, const T&>>;
        ListenFn source = listen_;
        return Stream<U>([source, f](typename Stream<U>::DataFn onData,
                                     typename Stream<U>::ErrorFn onError) -> Subscription {
            if (!source) return {};
            return source(
                [f, onData, onError](const T& value) {
                    std::optional<U> mapped;
                    try {
                        mapped.emplace(f(value));
                    } catch (...) {
                        onError(std::current_exception());
                        return;
                    }
                    onData(*mapped);
                },
                onError);
        });
    }

    // Values for which pred is true.
    template <typename P>
    [[nodiscard]] Stream<T> where(P pred) const {
        ListenFn source = listen_;
        return Stream<T>([source, pred](DataFn onData, ErrorFn onError) -> Subscription {
            if (!source) return {};
            return source(
                [pred, onData](const T& value) {
                    if (pred(value)) onData(value);
                },
                onError);
        });
    }

    // A stream that emits the given value once.
    [[nodiscard]] static Stream<T> just(T value);

private:
    ListenFn listen_;
};

namespace detail {
// Fires a queued call on the event loop unless the guard has been dropped first.
void postGuarded(std::weak_ptr<void> guard, std::function<void()> fn);
}  // namespace detail

template <typename T>
Stream<T> Stream<T>::just(T value) {
    return Stream<T>([value](DataFn onData, ErrorFn) -> Subscription {
        auto alive = std::make_shared<bool>(true);
        detail::postGuarded(alive, [onData, value] { onData(value); });
        return Subscription([alive]() mutable { alive.reset(); });
    });
}

// The first value of a stream (or its first error), awaited.
template <typename T>
QCoro::Task<T> firstValue(Stream<T> stream);

}  // namespace base

#include "base/stream_impl.h"
