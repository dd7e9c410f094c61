/*
 * Looks the device unlock up in the current environment on each call.
 */
#include "platform/device_auth.h"

#include "base/environment.h"

namespace platform {

DeviceAuth& DeviceAuth::instance() {
    return base::Environment::current().get<DeviceAuth>();
}

}  // namespace platform
