#pragma once

#include <QStringList>
#include <optional>

#include "platform/desktop_folders.h"

namespace base {
class Environment;
}

namespace platform {

struct DesktopOptions {
    // File locations the program was started with (InstanceChannel::locationsFromArguments).
    QStringList startLocations;
    // The folders to use; the XDG locations when absent.
    std::optional<FolderRoots> roots;
    // Listen for hand-overs from later launches on this socket name (InstanceChannel::
    // defaultName()); empty: no hand-over.
    QString instanceName;
    // The program's desktop entry, for the launcher badge.
    QString desktopEntry = QStringLiteral("zelqo.desktop");
    QString applicationName = QStringLiteral("Zelqo");
};

// Provides every platform service's desktop implementation, except the file chooser,
// which needs widgets (installDesktopWidgetServices in desktop_widget_services.h).
void installDesktopServices(base::Environment& env, const DesktopOptions& options = {});

}  // namespace platform
