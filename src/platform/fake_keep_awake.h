/*
 * Plays the keep-awake service with two flags and two counters; calls are counted even when they
 * change nothing.
 */
#pragma once

#include "platform/keep_awake.h"

namespace platform {

class FakeKeepAwake final : public KeepAwake {
public:
    QCoro::Task<bool> enable() override {
        ++enables_;
        // While unavailable, this also ends an earlier enabled state.
        enabled_ = available_;
        co_return available_;
    }
    QCoro::Task<> disable() override {
        ++disables_;
        enabled_ = false;
        co_return;
    }
    [[nodiscard]] bool isEnabled() const override { return enabled_; }

    // Takes effect at the next enable(); a state already enabled stays until then.
    void setAvailable(bool available) { available_ = available; }
    [[nodiscard]] int enableCount() const { return enables_; }
    [[nodiscard]] int disableCount() const { return disables_; }

private:
    bool available_ = true;
    bool enabled_ = false;
    int enables_ = 0;
    int disables_ = 0;
};

}  // namespace platform
