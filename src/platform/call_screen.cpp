#include "platform/call_screen.h"

#include "base/environment.h"

namespace platform {

CallScreen& CallScreen::instance() {
    return base::Environment::current().get<CallScreen>();
}

}  // namespace platform
