#pragma once

#include "platform/app_lifecycle.h"
#include "platform/broadcast.h"

namespace platform {

class FakeAppLifecycle final : public AppLifecycle {
public:
    [[nodiscard]] LifecycleState state() const override { return state_; }
    [[nodiscard]] base::Stream<LifecycleState> stateChanges() const override {
        return changes_.changes();
    }

    // Moves to `state` and tells the listeners (also when it is the current one, as a
    // toolkit may report a state twice).
    void setState(LifecycleState state) {
        state_ = state;
        changes_.send(state);
    }
    [[nodiscard]] int listenerCount() const { return changes_.listenerCount(); }

private:
    LifecycleState state_ = LifecycleState::resumed;
    Broadcast<LifecycleState> changes_;
};

}  // namespace platform
