/*
 * Looks the ShareIntake up in the current environment; none is created here.
 */
#include "platform/share_intake.h"

#include "base/environment.h"

namespace platform {

ShareIntake& ShareIntake::instance() {
    return base::Environment::current().get<ShareIntake>();
}

}  // namespace platform
