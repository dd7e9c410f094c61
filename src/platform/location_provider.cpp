/*
 * Looks up the position service in the current environment on each call.
 */
#include "platform/location_provider.h"

#include "base/environment.h"

namespace platform {

LocationProvider& LocationProvider::instance() {
    return base::Environment::current().get<LocationProvider>();
}

}  // namespace platform
