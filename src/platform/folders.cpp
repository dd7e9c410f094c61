/*
 * Looks up the folders service in the current environment on each call.
 */
#include "platform/folders.h"

#include "base/environment.h"

namespace platform {

Folders& Folders::instance() {
    return base::Environment::current().get<Folders>();
}

}  // namespace platform
