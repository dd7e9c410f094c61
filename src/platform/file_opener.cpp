/*
 * Looks up the file opener in the current environment on each call.
 */
#include "platform/file_opener.h"

#include "base/environment.h"

namespace platform {

FileOpener& FileOpener::instance() {
    return base::Environment::current().get<FileOpener>();
}

}  // namespace platform
