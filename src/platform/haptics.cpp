/*
 * Looks up the haptics service in the current environment on each call.
 */
#include "platform/haptics.h"

#include "base/environment.h"

namespace platform {

Haptics& Haptics::instance() {
    return base::Environment::current().get<Haptics>();
}

}  // namespace platform
