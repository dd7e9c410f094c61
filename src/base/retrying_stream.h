#pragma once

#include <QString>
#include <algorithm>
#include <memory>

#include "base/errors.h"
#include "base/log.h"
#include "base/stream.h"
#include "base/timer.h"

namespace base {

// How long a retrying stream waits after a failure: `first`, then twice as long after each
// further failure, at most `longest`; a value starts it over.
struct Backoff {
    Millis first{1'000};
    Millis longest{60'000};
};

// A stream that listens to `source` afresh after each failure instead of going silent: a
// hosted backend ends a listener that failed. Each failure is logged as `tag` followed by
// "failed: ", the error and the wait, and passed on to the listener's onError. The waits run on
// the environment's clock; cancelling the subscription stops them.
template <typename T>
[[nodiscard]] Stream<T> retrying(Stream<T> source, QString tag, Backoff backoff = {}) {
    struct State {
        Stream<T> source;
        QString tag;
        Backoff backoff;
        typename Stream<T>::DataFn onData;
        typename Stream<T>::ErrorFn onError;
        Millis wait{0};
        Subscription listening;
        Timer retry;
    };
    return Stream<T>([source, tag, backoff](typename Stream<T>::DataFn onData,
                                            typename Stream<T>::ErrorFn onError) -> Subscription {
        auto state = std::make_shared<State>();
        state->source = source;
        state->tag = tag;
        state->backoff = backoff;
        state->onData = std::move(onData);
        state->onError = std::move(onError);
        state->wait = backoff.first;
        auto listen = std::make_shared<std::function<void()>>();
        const std::weak_ptr<State> weak = state;
        *listen = [weak, listen = std::weak_ptr(listen)] {
            const std::shared_ptr<State> s = weak.lock();
            if (!s) return;
            s->listening = Subscription();
            s->listening = s->source.listen(
                [weak](const T& value) {
                    const std::shared_ptr<State> s = weak.lock();
                    if (!s) return;
                    s->retry.stop();
                    s->wait = s->backoff.first;
                    s->onData(value);
                },
                [weak, listen](std::exception_ptr error) {
                    const std::shared_ptr<State> s = weak.lock();
                    if (!s) return;
                    if (!s->retry.isActive()) {
                        const Millis wait = s->wait;
                        s->wait = std::min(s->wait * 2, s->backoff.longest);
                        log(s->tag + QStringLiteral(" failed: ") + errorText(error) +
                            QStringLiteral("; trying again in %1 s").arg(wait.count() / 1000.0));
                        s->retry.start(wait, [listen] {
                            if (const auto again = listen.lock()) (*again)();
                        });
                    }
                    s->onError(error);
                });
        };
        (*listen)();
        // The subscription keeps the state and the way to listen again.
        return Subscription([state, listen]() mutable {
            state->retry.stop();
            state->listening.cancel();
            state.reset();
            listen.reset();
        });
    });
}

}  // namespace base
