#include "platform/connectivity.h"

#include "base/environment.h"

namespace platform {

Connectivity& Connectivity::instance() {
    return base::Environment::current().get<Connectivity>();
}

bool Connectivity::isOnline(const ConnectionKinds& kinds) {
    for (ConnectionKind kind : kinds) {
        if (kind != ConnectionKind::none) return true;
    }
    return false;
}

}  // namespace platform
