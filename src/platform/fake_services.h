/*
 * Gathers the platform fakes so that a test can install them in one call, then script and inspect
 * them through typed pointers. installFakeServices() fills the struct; a FakeServices made on its
 * own holds only null pointers. Copies of the struct point to the same fakes.
 */
#pragma once

#include <memory>

#include "platform/fake_app_badge.h"
#include "platform/fake_app_lifecycle.h"
#include "platform/fake_audio_service.h"
#include "platform/fake_call_screen.h"
#include "platform/fake_clipboard.h"
#include "platform/fake_connectivity.h"
#include "platform/fake_contacts_channel.h"
#include "platform/fake_contacts_provider.h"
#include "platform/fake_device_auth.h"
#include "platform/fake_file_chooser.h"
#include "platform/fake_file_opener.h"
#include "platform/fake_folders.h"
#include "platform/fake_haptics.h"
#include "platform/fake_http_downloader.h"
#include "platform/fake_keep_awake.h"
#include "platform/fake_key_value_boxes.h"
#include "platform/fake_location_provider.h"
#include "platform/fake_photo_library.h"
#include "platform/fake_preferences_store.h"
#include "platform/fake_qr_scanner.h"
#include "platform/fake_share_intake.h"
#include "platform/fake_share_sheet.h"
#include "platform/fake_url_launcher.h"
#include "platform/fake_video_thumbnailer.h"

namespace base {
// A forward declaration is enough, as only a reference is used here.
class Environment;
}

namespace platform {

// Every fake that installFakeServices() put into the environment, for tests to script.
struct FakeServices {
    std::shared_ptr<FakeFolders> folders;
    // Writable until setFailWrites(true).
    std::shared_ptr<FakePreferencesStore> preferences;
    // Calling box() on it prepares content without marking the box as open.
    std::shared_ptr<FakeKeyValueBoxes> boxes;
    std::shared_ptr<FakeAppLifecycle> lifecycle;
    std::shared_ptr<FakeFileChooser> fileChooser;
    std::shared_ptr<FakeFileOpener> fileOpener;
    std::shared_ptr<FakeUrlLauncher> urlLauncher;
    std::shared_ptr<FakeClipboard> clipboard;
    // Answers ShareOutcome::shared until told otherwise.
    std::shared_ptr<FakeShareSheet> shareSheet;
    std::shared_ptr<FakeHaptics> haptics;
    std::shared_ptr<FakeShareIntake> shareIntake;
    // Access is granted unless setAccess() says otherwise.
    std::shared_ptr<FakePhotoLibrary> photoLibrary;
    std::shared_ptr<FakeLocationProvider> location;
    std::shared_ptr<FakeContactsProvider> contacts;
    std::shared_ptr<FakeContactsChannel> contactsChannel;
    std::shared_ptr<FakeDeviceAuth> deviceAuth;
    std::shared_ptr<FakeAppBadge> badge;
    // Available by default, but not enabled until enable() is called.
    std::shared_ptr<FakeKeepAwake> keepAwake;
    std::shared_ptr<FakeConnectivity> connectivity;
    std::shared_ptr<FakeCallScreen> callScreen;
    std::shared_ptr<FakeAudioService> audio;
    std::shared_ptr<FakeVideoThumbnailer> videoThumbnailer;
    // Has no content at first, so downloads fail until serve() is given their URL.
    std::shared_ptr<FakeHttpDownloader> downloader;
    // Reports a camera by default and delivers codes only when show() is called.
    std::shared_ptr<FakeQrScanner> qrScanner;
};

// Provides a fake for every platform service (the folders under a fresh temporary
// folder) and gives access to them.
FakeServices installFakeServices(base::Environment& env);

}  // namespace platform
