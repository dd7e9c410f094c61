/*
 * Looks up the file chooser in the current environment on each call.
 */
#include "platform/file_chooser.h"

#include "base/environment.h"

namespace platform {

FileChooser& FileChooser::instance() {
    return base::Environment::current().get<FileChooser>();
}

}  // namespace platform
