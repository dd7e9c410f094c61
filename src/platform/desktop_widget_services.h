#pragma once

namespace base {
class Environment;
}

namespace platform {

// Provides the services that need Qt Widgets (the file chooser). Call after
// installDesktopServices(): it uses the folders installed there.
void installDesktopWidgetServices(base::Environment& env);

}  // namespace platform
