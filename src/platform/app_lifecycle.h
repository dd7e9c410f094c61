#pragma once

#include <QString>

#include "base/stream.h"

namespace platform {

enum class LifecycleState { resumed, inactive, hidden, paused, detached };

[[nodiscard]] QString lifecycleStateName(LifecycleState state);

// The application's lifecycle state as the screens and services name it.
class AppLifecycle {
public:
    virtual ~AppLifecycle() = default;

    [[nodiscard]] static AppLifecycle& instance();

    [[nodiscard]] virtual LifecycleState state() const = 0;
    // Every change of state, without the current one.
    [[nodiscard]] virtual base::Stream<LifecycleState> stateChanges() const = 0;
};

}  // namespace platform
