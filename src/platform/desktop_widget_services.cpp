#include "platform/desktop_widget_services.h"

#include "base/environment.h"
#include "platform/desktop_file_chooser.h"
#include "platform/folders.h"

namespace platform {

void installDesktopWidgetServices(base::Environment& env) {
    env.provide<FileChooser>(std::make_shared<DesktopFileChooser>(env.get<Folders>().temporary()));
}

}  // namespace platform
