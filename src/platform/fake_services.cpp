/*
 * Fills an environment with fakes and returns typed pointers to them. For each service, install()
 * creates one fake, registers it under its interface and hands back the same object, so the code
 * under test and the test's scripting share its state.
 */
#include "platform/fake_services.h"

#include "base/environment.h"

namespace platform {
namespace {

// Interface must be a base of Fake, or the pointer cast doesn't compile.
template <typename Interface, typename Fake>
std::shared_ptr<Fake> install(base::Environment& env) {
    auto fake = std::make_shared<Fake>();
    // The interface is the type that lookups ask for, as Haptics::instance() does with
    // get<Haptics>().
    env.provide<Interface>(std::static_pointer_cast<Interface>(fake));
    // Returned by its concrete type, because scripting methods such as serve() are not part of the
    // interface.
    return fake;
}

}  // namespace

FakeServices installFakeServices(base::Environment& env) {
    FakeServices f;
    // Each service needs its line here; a field without one would stay null.
    f.folders = install<Folders, FakeFolders>(env);
    f.preferences = install<PreferencesStore, FakePreferencesStore>(env);
    f.boxes = install<KeyValueBoxes, FakeKeyValueBoxes>(env);
    f.lifecycle = install<AppLifecycle, FakeAppLifecycle>(env);
    f.fileChooser = install<FileChooser, FakeFileChooser>(env);
    f.fileOpener = install<FileOpener, FakeFileOpener>(env);
    f.urlLauncher = install<UrlLauncher, FakeUrlLauncher>(env);
    f.clipboard = install<Clipboard, FakeClipboard>(env);
    f.shareSheet = install<ShareSheet, FakeShareSheet>(env);
    f.haptics = install<Haptics, FakeHaptics>(env);
    f.shareIntake = install<ShareIntake, FakeShareIntake>(env);
    f.photoLibrary = install<PhotoLibrary, FakePhotoLibrary>(env);
    f.location = install<LocationProvider, FakeLocationProvider>(env);
    f.contacts = install<ContactsProvider, FakeContactsProvider>(env);
    f.contactsChannel = install<ContactsChannel, FakeContactsChannel>(env);
    f.deviceAuth = install<DeviceAuth, FakeDeviceAuth>(env);
    f.badge = install<AppBadge, FakeAppBadge>(env);
    f.keepAwake = install<KeepAwake, FakeKeepAwake>(env);
    f.connectivity = install<Connectivity, FakeConnectivity>(env);
    f.callScreen = install<CallScreen, FakeCallScreen>(env);
    f.audio = install<AudioService, FakeAudioService>(env);
    f.videoThumbnailer = install<VideoThumbnailer, FakeVideoThumbnailer>(env);
    f.downloader = install<HttpDownloader, FakeHttpDownloader>(env);
    f.qrScanner = install<QrScanner, FakeQrScanner>(env);
    return f;
}

}  // namespace platform
