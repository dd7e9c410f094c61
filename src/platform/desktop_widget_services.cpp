/*
 * Registers the services that need widgets: the file chooser and a device authentication that asks
 * for the password in a dialog. Folders must already be in the environment, so
 * installDesktopServices() has to run first.
 */
#include "platform/desktop_widget_services.h"

#include "base/environment.h"
#include "platform/desktop_device_auth.h"
#include "platform/desktop_file_chooser.h"
#include "platform/folders.h"
#include "platform/password_prompt_dialog.h"

namespace platform {

void installDesktopWidgetServices(base::Environment& env) {
    env.provide<FileChooser>(std::make_shared<DesktopFileChooser>(env.get<Folders>().temporary()));
    // Looked up once, so the dialog and the authentication work with the same user name.
    const QString user = PamPasswordCheck::currentUser();
    env.provide<DeviceAuth>(std::make_shared<DesktopDeviceAuth>(
        PamConfig{},
        [user](QString reason, bool retry) {
            return PasswordPromptDialog::ask(reason, user, retry);
        },
        user));
}

}  // namespace platform
