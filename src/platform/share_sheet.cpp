/*
 * Looks the ShareSheet up in the current environment; none is created here.
 */
#include "platform/share_sheet.h"

#include "base/environment.h"

namespace platform {

ShareSheet& ShareSheet::instance() {
    return base::Environment::current().get<ShareSheet>();
}

}  // namespace platform
