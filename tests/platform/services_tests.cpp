/*
 * Checks the platform services as the rest of the program reaches them, through each service's
 * instance(). An installer fills an environment with either the fakes or the desktop versions, and
 * calls on an instance then end up in that set. The desktop tests keep all state under a temporary
 * folder and check that abilities this computer lacks are reported as missing. Further tests cover
 * the photo album, the order in which a Broadcast delivers values, and the fake audio objects.
 * Installation has to come before the first use of an instance.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "base/environment.h"
#include "platform/app_badge.h"
#include "platform/audio_player.h"
#include "platform/audio_recorder.h"
#include "platform/broadcast.h"
#include "platform/clipboard.h"
#include "platform/contacts_channel.h"
#include "platform/desktop_photo_library.h"
#include "platform/desktop_services.h"
#include "platform/fake_audio_player.h"
#include "platform/fake_services.h"
#include "platform/key_value_box.h"
#include "platform/platform_errors.h"
#include "test_support.h"

using platform_test::await;

namespace {

TEST(FakeServices, EveryServiceIsReachedThroughItsInstance) {
    base::Environment env;
    const platform::FakeServices fakes = platform::installFakeServices(env);
    // Addresses are compared, not contents: callers have to get the very object the test holds, or
    // changes made to a fake would not reach the code under test.
    EXPECT_EQ(&platform::Folders::instance(), fakes.folders.get());
    EXPECT_EQ(&platform::PreferencesStore::instance(), fakes.preferences.get());
    EXPECT_EQ(&platform::KeyValueBoxes::instance(), fakes.boxes.get());
    EXPECT_EQ(&platform::AppLifecycle::instance(), fakes.lifecycle.get());
    EXPECT_EQ(&platform::FileChooser::instance(), fakes.fileChooser.get());
    EXPECT_EQ(&platform::FileOpener::instance(), fakes.fileOpener.get());
    EXPECT_EQ(&platform::UrlLauncher::instance(), fakes.urlLauncher.get());
    EXPECT_EQ(&platform::Clipboard::instance(), fakes.clipboard.get());
    EXPECT_EQ(&platform::ShareSheet::instance(), fakes.shareSheet.get());
    EXPECT_EQ(&platform::Haptics::instance(), fakes.haptics.get());
    EXPECT_EQ(&platform::ShareIntake::instance(), fakes.shareIntake.get());
    EXPECT_EQ(&platform::PhotoLibrary::instance(), fakes.photoLibrary.get());
    EXPECT_EQ(&platform::LocationProvider::instance(), fakes.location.get());
    EXPECT_EQ(&platform::ContactsProvider::instance(), fakes.contacts.get());
    EXPECT_EQ(&platform::ContactsChannel::instance(), fakes.contactsChannel.get());
    EXPECT_EQ(&platform::DeviceAuth::instance(), fakes.deviceAuth.get());
    EXPECT_EQ(&platform::AppBadge::instance(), fakes.badge.get());
    EXPECT_EQ(&platform::KeepAwake::instance(), fakes.keepAwake.get());
    EXPECT_EQ(&platform::Connectivity::instance(), fakes.connectivity.get());
    EXPECT_EQ(&platform::CallScreen::instance(), fakes.callScreen.get());
    EXPECT_EQ(&platform::AudioService::instance(), fakes.audio.get());
    EXPECT_EQ(&platform::VideoThumbnailer::instance(), fakes.videoThumbnailer.get());
    EXPECT_EQ(&platform::HttpDownloader::instance(), fakes.downloader.get());
    EXPECT_EQ(&platform::QrScanner::instance(), fakes.qrScanner.get());
    // The fake folders are backed by a real directory, so code that writes temporary files works
    // with the fakes too.
    EXPECT_TRUE(QDir(fakes.folders->temporary()).exists());
}

class DesktopServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::DesktopOptions options;
        // Everything is rooted in the temporary folder, so a test run cannot touch the user's own
        // settings. The other options keep their defaults, and with them no unlock prompt is set.
        options.roots = platform::FolderRoots::under(root.path());
        platform::installDesktopServices(env, options);
    }
    // Declared before the environment, so it is destroyed after it and the folder still exists
    // while the services shut down.
    QTemporaryDir root;
    base::Environment env;
};

TEST_F(DesktopServicesTest, StateStaysInsideTheProgramsFolders) {
    await(platform::PreferencesStore::instance().setBool(QStringLiteral("app_lock_enabled"), true));
    // Once the awaited call returns, the setting must already be on disk; no later flush is waited
    // for.
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("config/preferences.ini"))));
    auto box = await(platform::KeyValueBoxes::instance().open(QStringLiteral("contact_book")));
    await(box->put(QStringLiteral("__asked__"), QStringLiteral("1")));
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("data/boxes/contact_book.box.json"))));
    EXPECT_TRUE(platform::Folders::instance().temporary().startsWith(root.path()));
}

TEST_F(DesktopServicesTest, WhatThisDesktopLacksIsReportedNotFaked) {
    // No phone book: denied, and the native channel creates nothing.
    EXPECT_EQ(await(platform::ContactsProvider::instance().permissionStatus()),
              platform::ContactsPermission::denied);
    // Throwing keeps a refusal apart from a phone book that is merely empty.
    EXPECT_THROW(await(platform::ContactsProvider::instance().allContacts()),
                 platform::PermissionDeniedError);
    EXPECT_FALSE(await(platform::ContactsChannel::instance().createNewContact(
        QStringLiteral("A"), QStringLiteral("1"))));
    // No unlock prompt: nothing is supported, and a prompt fails instead of passing.
    auto& auth = platform::DeviceAuth::instance();
    EXPECT_FALSE(await(auth.isDeviceSupported()));
    EXPECT_FALSE(await(auth.canCheckBiometrics()));
    EXPECT_TRUE(await(auth.availableBiometrics()).isEmpty());
    EXPECT_THROW(await(auth.authenticate({QStringLiteral("Unlock Zelqo")})),
                 platform::UnsupportedError);
    // No session bus in the test run: no badge, no keep-awake, no call notifications.
    if (!QDBusConnection::sessionBus().isConnected()) {
        EXPECT_FALSE(await(platform::AppBadge::instance().isSupported()));
        // Without support this must still complete quietly, so callers may set a count without
        // asking first.
        await(platform::AppBadge::instance().setCount(3));
        // Keep-awake answers false where the call screen below throws: the one can be done
        // without, while an incoming call that cannot be shown has to be noticed.
        EXPECT_FALSE(await(platform::KeepAwake::instance().enable()));
        EXPECT_FALSE(platform::KeepAwake::instance().isEnabled());
        EXPECT_THROW(await(platform::CallScreen::instance().showIncoming({})),
                     platform::UnsupportedError);
    }
    // Haptics and file opening of a missing file do nothing.
    platform::Haptics::instance().feedback(platform::HapticKind::selection);
    // The file does not exist, so the answer is false and no exception is raised.
    EXPECT_FALSE(await(platform::FileOpener::instance().openFile(
        root.filePath(QStringLiteral("missing.vcf")), QStringLiteral("text/vcard"))));
}

TEST_F(DesktopServicesTest, ShareSheetCopiesToTheClipboard) {
    auto& sheet = platform::ShareSheet::instance();
    // The outcome names the clipboard, so the caller can tell the user where the text went. Only
    // the text is copied; the title "My contact" must not appear in it.
    EXPECT_EQ(
        await(sheet.shareText(QStringLiteral("Connect with me"), QStringLiteral("My contact"))),
        platform::ShareOutcome::copiedToClipboard);
    EXPECT_EQ(await(platform::Clipboard::instance().text()), QStringLiteral("Connect with me"));
    // Files are checked before sharing: a path that does not exist raises an error instead of
    // being passed on.
    EXPECT_THROW(await(sheet.shareFiles({{root.filePath(QStringLiteral("missing.pdf")),
                                          QStringLiteral("application/pdf")}})),
                 base::Error);
}

TEST(PhotoLibrary, SavesIntoTheAlbumWithoutOverwriting) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("auto-photo.jpg"));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("jpeg");
    f.close();
    // Neither Pictures nor the album exists yet, so the first save has to create both.
    platform::DesktopPhotoLibrary library(dir.filePath(QStringLiteral("Pictures")));
    EXPECT_EQ(await(library.checkAccess()), platform::PhotoAccess::granted);
    const QString first = await(library.saveImage(source, QStringLiteral("Zelqo")));
    // Images and videos share one folder and therefore one set of names: the same source saved
    // again becomes "auto-photo (2).jpg" and the first copy stays.
    const QString second = await(library.saveVideo(source, QStringLiteral("Zelqo")));
    EXPECT_EQ(first, dir.filePath(QStringLiteral("Pictures/Zelqo/auto-photo.jpg")));
    EXPECT_EQ(second, dir.filePath(QStringLiteral("Pictures/Zelqo/auto-photo (2).jpg")));
    // Readable by this user only, whatever the source's mode or the umask.
    ASSERT_TRUE(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadOther | QFileDevice::ReadGroup));
    // The source can now be read by group and others, so a copy that simply took over its mode
    // would fail the checks below.
    const QString third = await(library.saveImage(source, QStringLiteral("Zelqo")));
    for (const QString& saved : {first, second, third}) {
        const QFileDevice::Permissions mode = QFileInfo(saved).permissions();
        EXPECT_TRUE(mode.testFlag(QFileDevice::ReadOwner)) << saved.toStdString();
        // The mask is tested as a whole: a single group or other bit among the four is enough to
        // fail.
        EXPECT_FALSE(mode & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                             QFileDevice::ReadOther | QFileDevice::WriteOther))
            << saved.toStdString();
        QFile copy(saved);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), QByteArrayLiteral("jpeg"));
    }
    // The album name becomes part of the path, so one that climbs out of the picture folder is
    // refused as a bad argument.
    EXPECT_THROW(await(library.saveImage(source, QStringLiteral("../elsewhere"))),
                 base::ArgumentError);
    EXPECT_THROW(
        await(library.saveImage(dir.filePath(QStringLiteral("gone.jpg")), QStringLiteral("Zelqo"))),
        base::Error);
}

TEST(Broadcast, WatchGivesTheCurrentValueFirstAndStopsWithItsSubscription) {
    platform::Broadcast<int> hub;
    int current = 7;
    QList<int> seen;
    // The current value is posted to the event loop and not delivered inside listen(), so the test
    // has to wait for the 7.
    base::Subscription watching =
        hub.watch([&] { return current; }).listen([&](int v) { seen.append(v); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 2000));
    hub.send(8);
    // No event loop runs between send() and this check, so a change must reach its listeners
    // before send() returns.
    EXPECT_EQ(seen, (QList<int>{7, 8}));

    // A change that comes before the posted current value replaces it.
    QList<int> early;
    // `current` is still 7. If the posted value were delivered after all, the list would hold a
    // second entry beside the 9.
    base::Subscription second =
        hub.watch([&] { return current; }).listen([&](int v) { early.append(v); });
    hub.send(9);
    // Gives the posted delivery its chance to run; without this the test could not tell a dropped
    // value from one still waiting.
    QCoreApplication::processEvents();
    EXPECT_EQ(early, QList<int>{9});

    // A listener that leaves while a value is delivered gets nothing more.
    QList<int> leaving;
    // Declared apart from its assignment because the listener cancels this same subscription from
    // inside its own call.
    base::Subscription third;
    third = hub.changes().listen([&](int v) {
        leaving.append(v);
        third.cancel();
    });
    watching.cancel();
    hub.send(10);
    // The second value shows whether the cancel worked: a listener still attached would have added
    // 11.
    hub.send(11);
    EXPECT_EQ(leaving, QList<int>{10});
    // The first watcher also received the 9 sent for the second one, and nothing after its cancel.
    EXPECT_EQ(seen, (QList<int>{7, 8, 9}));
    // Two of the three subscriptions have been cancelled, so only the second is left.
    EXPECT_EQ(hub.listenerCount(), 1);
}

TEST(FakeAudio, RecordersWriteTheirFileAndPlayersAreReachable) {
    base::Environment env;
    const platform::FakeServices fakes = platform::installFakeServices(env);
    auto recorder = platform::AudioService::instance().createRecorder();
    // The requested path has no extension. The path that start() returns is the real one and has
    // to be used from here on.
    const QString path =
        await(recorder->start(fakes.folders->temporary() + QStringLiteral("/zelqo-voice-1"), {}));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".m4a")));
    EXPECT_TRUE(QFile::exists(path));
    await(recorder->cancel());
    // Cancelling discards the recording, so its file must be gone.
    EXPECT_FALSE(QFile::exists(path));

    fakes.audio->setRecorderSupport({true, false, QStringLiteral("No microphone found")});
    // Creating a recorder still works without a microphone; the failure comes only when it is
    // started.
    auto silent = platform::AudioService::instance().createRecorder();
    EXPECT_THROW(await(silent->start(path, {})), platform::UnavailableError);

    auto player = platform::AudioService::instance().createPlayer();
    ASSERT_EQ(fakes.audio->players().size(), 1);
    // The fake service lists the players it has created, which lets the test steer from behind the
    // player that the program holds.
    platform::FakeAudioPlayer* fake = fakes.audio->players().first();
    await(player->load(QUrl(QStringLiteral("file:///note.m4a"))));
    QList<platform::PlayerState> states;
    base::Subscription sub = player->watchState().listen([&](const auto& s) { states.append(s); });
    player->play();
    fake->setDuration(base::Millis(3000));
    fake->finish();
    // Reaching the end changes the processing state only: the first field stays true after play(),
    // so a finished player is not the same as a paused one.
    EXPECT_EQ(states.last(), (platform::PlayerState{true, platform::PlayerProcessing::completed}));
    // Finishing moves the position to the full duration set above.
    EXPECT_EQ(player->position(), base::Millis(3000));
    // The service must forget a player once its owner drops it. From here on `fake` points to a
    // destroyed object and must not be used.
    player.reset();
    EXPECT_TRUE(fakes.audio->players().isEmpty());
}

}  // namespace
