/*
 * Finds the root key in the current environment, which must be set beforehand.
 */
#include "ui/navigator_key.h"

#include "base/environment.h"
#include "ui/navigator.h"

namespace ui {

NavigatorKey& NavigatorKey::root() {
    return base::Environment::current().get<NavigatorKey>();
}

}  // namespace ui
