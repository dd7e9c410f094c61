/*
 * Builds the desktop folder layout from the temporary root's path.
 */
#include "platform/fake_folders.h"

namespace platform {

FakeFolders::FakeFolders() : folders_(FolderRoots::under(root_.path())) {}

}  // namespace platform
