#pragma once

#include <functional>
#include <map>
#include <memory>

#include "base/stream.h"

namespace platform {

// A hub that a service owns to fan one source of values out to any number of stream
// listeners. Listeners that unsubscribe during a delivery are skipped; a stream whose hub
// is gone stays silent.
template <typename T>
class Broadcast final {
    using DataFn = typename base::Stream<T>::DataFn;
    using ErrorFn = typename base::Stream<T>::ErrorFn;
    struct Listener {
        DataFn onData;
        ErrorFn onError;
        std::shared_ptr<bool> delivered;
    };
    struct State {
        quint64 nextId = 1;
        std::map<quint64, Listener> listeners;
    };

public:
    Broadcast() : state_(std::make_shared<State>()) {}
    Broadcast(const Broadcast&) = delete;
    Broadcast& operator=(const Broadcast&) = delete;

    void send(const T& value) const {
        const auto snapshot = state_->listeners;
        for (const auto& [id, listener] : snapshot) {
            if (!state_->listeners.count(id)) continue;
            *listener.delivered = true;
            listener.onData(value);
        }
    }

    void sendError(std::exception_ptr error) const {
        const auto snapshot = state_->listeners;
        for (const auto& [id, listener] : snapshot) {
            if (state_->listeners.count(id)) listener.onError(error);
        }
    }

    // Changes only.
    [[nodiscard]] base::Stream<T> changes() const { return makeStream({}); }

    // The value of `current` first (delivered from the event loop, unless a change came
    // sooner), then every change.
    [[nodiscard]] base::Stream<T> watch(std::function<T()> current) const {
        return makeStream(std::move(current));
    }

    [[nodiscard]] int listenerCount() const { return static_cast<int>(state_->listeners.size()); }

private:
    [[nodiscard]] base::Stream<T> makeStream(std::function<T()> current) const {
        std::weak_ptr<State> weak = state_;
        return base::Stream<T>(
            [weak, current](DataFn onData, ErrorFn onError) -> base::Subscription {
                auto state = weak.lock();
                if (!state) return {};
                const quint64 id = state->nextId++;
                auto delivered = std::make_shared<bool>(false);
                state->listeners.emplace(id, Listener{onData, onError, delivered});
                if (current) {
                    base::detail::postGuarded(delivered, [weak, id, current, delivered] {
                        auto alive = weak.lock();
                        if (!alive || *delivered) return;
                        auto it = alive->listeners.find(id);
                        if (it == alive->listeners.end()) return;
                        *delivered = true;
                        auto fn = it->second.onData;
                        fn(current());
                    });
                }
                return base::Subscription([weak, id] {
                    if (auto alive = weak.lock()) alive->listeners.erase(id);
                });
            });
    }

    std::shared_ptr<State> state_;
};

}  // namespace platform
