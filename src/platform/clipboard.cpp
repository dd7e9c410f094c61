#include "platform/clipboard.h"

#include "base/environment.h"

namespace platform {

Clipboard& Clipboard::instance() {
    return base::Environment::current().get<Clipboard>();
}

}  // namespace platform
