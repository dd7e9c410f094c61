/*
 * Builds the desktop implementations and registers each in the environment under its interface.
 * Folders come first because the paths of the preferences, boxes and photo library derive from
 * them. Some services depend on each other's lifetime: the share sheet refers to the clipboard,
 * and the share intake listens to an instance channel that may be absent. Those that talk to the
 * desktop session share one D-Bus connection.
 */
#include "platform/desktop_services.h"

#include <QDBusConnection>

#include "base/environment.h"
#include "base/log.h"
#include "platform/desktop_app_badge.h"
#include "platform/desktop_app_lifecycle.h"
#include "platform/desktop_audio_service.h"
#include "platform/desktop_call_screen.h"
#include "platform/desktop_clipboard.h"
#include "platform/desktop_connectivity.h"
#include "platform/desktop_contacts_channel.h"
#include "platform/desktop_contacts_provider.h"
#include "platform/desktop_device_auth.h"
#include "platform/desktop_file_opener.h"
#include "platform/desktop_haptics.h"
#include "platform/desktop_http_downloader.h"
#include "platform/desktop_keep_awake.h"
#include "platform/desktop_key_value_boxes.h"
#include "platform/desktop_location_provider.h"
#include "platform/desktop_photo_library.h"
#include "platform/desktop_preferences_store.h"
#include "platform/desktop_qr_scanner.h"
#include "platform/desktop_share_intake.h"
#include "platform/desktop_share_sheet.h"
#include "platform/desktop_url_launcher.h"
#include "platform/desktop_video_thumbnailer.h"
#include "platform/instance_channel.h"

namespace platform {
namespace {

constexpr char kTag[] = "[platform] ";
// The file and folder names start with a slash because they are appended directly to a folder
// path: "/home/u/cfg" gives "/home/u/cfg/preferences.ini". Changing one makes the program start
// without its earlier data.
constexpr char kPreferencesFile[] = "/preferences.ini";
constexpr char kBoxesFolder[] = "/boxes";

// Owns the instance channel for as long as the environment keeps the share intake.
struct ShareIntakeHolder {
    std::unique_ptr<InstanceChannel> channel;
};

}  // namespace

void installDesktopServices(base::Environment& env, const DesktopOptions& options) {
    // Kept in a local as well, since the constructor arguments below read their paths from it.
    auto folders =
        std::make_shared<DesktopFolders>(options.roots.value_or(FolderRoots::standard()));
    env.provide<Folders>(folders);
    env.provide<PreferencesStore>(std::make_shared<DesktopPreferencesStore>(
        folders->appConfig() + QString::fromLatin1(kPreferencesFile)));
    env.provide<KeyValueBoxes>(std::make_shared<DesktopKeyValueBoxes>(
        folders->appData() + QString::fromLatin1(kBoxesFolder)));
    env.provide<AppLifecycle>(std::make_shared<DesktopAppLifecycle>());

    auto clipboard = std::make_shared<DesktopClipboard>();
    env.provide<Clipboard>(clipboard);
    // Provided after the clipboard, so destroyed before it.
    env.provide<ShareSheet>(std::make_shared<DesktopShareSheet>(*clipboard));
    env.provide<UrlLauncher>(std::make_shared<DesktopUrlLauncher>());
    env.provide<FileOpener>(std::make_shared<DesktopFileOpener>());
    env.provide<Haptics>(std::make_shared<DesktopHaptics>());

    // The holder has two kinds of owner, the environment's InstanceChannel entry and the deleter
    // of the share intake. The channel lives until the last of them is gone.
    auto holder = std::make_shared<ShareIntakeHolder>();
    if (!options.instanceName.isEmpty()) {
        holder->channel = std::make_unique<InstanceChannel>();
        // Failing to listen does not stop the start. The channel is dropped, no InstanceChannel is
        // provided, and the intake gets null and serves only the start locations. Code that asks
        // for the channel must therefore expect it to be missing.
        if (!holder->channel->listen(options.instanceName)) {
            base::log(QString::fromLatin1(kTag) +
                      QStringLiteral("files from later launches will not reach this instance"));
            holder->channel.reset();
        }
    }
    // The window listens too: a later launch raises it and hands it links.
    if (holder->channel)
        env.provide<InstanceChannel>(
            std::shared_ptr<InstanceChannel>(holder, holder->channel.get()));
    // Created with plain new because make_shared cannot take the custom deleter used next.
    auto* intake = new DesktopShareIntake(options.startLocations, holder->channel.get());
    // The deleter captures the holder, so the channel is still alive while the intake is
    // destroyed, whatever order the environment releases its entries in.
    env.provide<ShareIntake>(
        std::shared_ptr<ShareIntake>(intake, [holder](ShareIntake* p) { delete p; }));

    env.provide<PhotoLibrary>(std::make_shared<DesktopPhotoLibrary>(folders->pictures()));
    env.provide<LocationProvider>(std::make_shared<DesktopLocationProvider>());
    env.provide<ContactsProvider>(std::make_shared<DesktopContactsProvider>());
    env.provide<ContactsChannel>(std::make_shared<DesktopContactsChannel>());
    // This one is built without a password prompt. installDesktopWidgetServices() provides a
    // DeviceAuth that has one, for programs with widgets.
    env.provide<DeviceAuth>(std::make_shared<DesktopDeviceAuth>());

    // Copies of a QDBusConnection refer to the same connection, so passing it by value opens no
    // further ones. Without a session bus the object still exists but is not connected, and the
    // services are installed all the same.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    env.provide<AppBadge>(std::make_shared<DesktopAppBadge>(bus, options.desktopEntry));
    env.provide<KeepAwake>(std::make_shared<DesktopKeepAwake>(bus, options.applicationName));
    env.provide<CallScreen>(std::make_shared<DesktopCallScreen>(bus, options.applicationName));
    env.provide<Connectivity>(std::make_shared<DesktopConnectivity>());

    env.provide<AudioService>(std::make_shared<DesktopAudioService>());
    env.provide<VideoThumbnailer>(std::make_shared<DesktopVideoThumbnailer>());
    env.provide<HttpDownloader>(std::make_shared<DesktopHttpDownloader>());
    env.provide<QrScanner>(std::make_shared<DesktopQrScanner>());
}

}  // namespace platform
