#include "platform/app_badge.h"

#include "base/environment.h"

namespace platform {

AppBadge& AppBadge::instance() {
    return base::Environment::current().get<AppBadge>();
}

}  // namespace platform
