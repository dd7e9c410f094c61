#include "platform/app_lifecycle.h"

#include "base/environment.h"

namespace platform {

QString lifecycleStateName(LifecycleState state) {
    switch (state) {
        case LifecycleState::resumed:
            return QStringLiteral("resumed");
        case LifecycleState::inactive:
            return QStringLiteral("inactive");
        case LifecycleState::hidden:
            return QStringLiteral("hidden");
        case LifecycleState::paused:
            return QStringLiteral("paused");
        case LifecycleState::detached:
            return QStringLiteral("detached");
    }
    return {};
}

AppLifecycle& AppLifecycle::instance() {
    return base::Environment::current().get<AppLifecycle>();
}

}  // namespace platform
