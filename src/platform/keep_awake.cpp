/*
 * Looks up the display-awake service in the current environment on each call.
 */
#include "platform/keep_awake.h"

#include "base/environment.h"

namespace platform {

KeepAwake& KeepAwake::instance() {
    return base::Environment::current().get<KeepAwake>();
}

}  // namespace platform
