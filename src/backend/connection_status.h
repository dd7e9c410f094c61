#pragma once

#include "base/stream.h"

namespace backend {

// How the program's connection to its backend stands, for the screens that tell the member
// ("Reconnecting…"). A backend reached in the program's own process has none.
class ConnectionStatus {
public:
    virtual ~ConnectionStatus() = default;
    [[nodiscard]] virtual bool isConnected() const = 0;
    // The current state first, then every change.
    [[nodiscard]] virtual base::Stream<bool> connectedChanges() = 0;
};

}  // namespace backend
