/*
 * Looks up the photo library service in the current environment.
 */
#include "platform/photo_library.h"

#include "base/environment.h"

namespace platform {

PhotoLibrary& PhotoLibrary::instance() {
    return base::Environment::current().get<PhotoLibrary>();
}

}  // namespace platform
