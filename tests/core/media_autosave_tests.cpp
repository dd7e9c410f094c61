/*
 * Runs MediaAutoSaver end to end: Bob's upload goes into the embedded storage, a message naming
 * its URL arrives in a watched chat, the saver fetches the file through a fake downloader into a
 * temporary copy and hands that to a fake photo library. The tests judge by what the library
 * received, what is left on disk and what was logged. Several environments share one backend, so a
 * scope picks whose singletons a call uses. Messages have to arrive after the saver's start to
 * count as new, and pump() lets a save finish before the test looks.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <functional>

#include "backend/auth.h"
#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "backend/storage.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/random.h"
#include "core/firestore/chats_repo.h"
#include "core/media/media_auto_saver.h"
#include "core/preferences/app_prefs.h"
#include "testing/qt_print.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using namespace std::chrono_literals;
using backend::Fields;
using platform::PhotoAccess;
using testing_support::await;
using testing_support::pump;
using testing_support::TestEnvironment;

namespace {

// Me (the saver's member) and Bob, who sends, in one direct chat.
class AutoSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        bobUid = bob.signIn(QStringLiteral("+15550000002"));
        auto s = me.scope();
        myUid = me.signIn(QStringLiteral("+15550000001"));
        chatId = await(ChatsRepo::instance().createOrGetDirect(bobUid)).id;
        await(AppPrefs::instance().init());
    }

    // A file Bob stored in the storage, and the downloader serving it to me.
    QString stored(const QByteArray& bytes) {
        // The upload is Bob's, so it runs in his scope; only the fake downloader belongs to me.
        auto s = bob.scope();
        const QString path =
            QStringLiteral("chat_attachments/%1/%2-file").arg(chatId, base::uuidV4());
        backend::Storage& storage = bob.backend().storage();
        // Waits for the upload to end, because the URL is asked for next.
        await(storage.putData(path, bytes, backend::UploadMetadata{})->result());
        const QString url = await(storage.downloadUrl(path));
        // The fake does not fetch from the storage itself: it is told which bytes belong to this
        // URL.
        me.platform().downloader->serve(QUrl(url), bytes);
        return url;
    }

    // A message from `sender` that arrives now (fields past the rules, as a fixture).
    QString arrive(FsMsgType type, std::optional<QString> url,
                   std::optional<QString> name = QStringLiteral("photo.jpg"),
                   const QString& sender = {}, bool deleted = false) {
        // The scope is mine because the write goes through my admin access and the pump must serve
        // my saver. An empty `sender` stands for Bob.
        auto s = me.scope();
        const QString id = base::uuidV4();
        Fields m{{QStringLiteral("senderId"), sender.isEmpty() ? bobUid : sender},
                 {QStringLiteral("type"), fsMsgTypeName(type)},
                 {QStringLiteral("isDeleted"), deleted},
                 {QStringLiteral("createdAt"), me.clock().now()}};
        // No URL leaves the field out altogether, as in a message whose upload is still running;
        // the name is treated alike.
        if (url) m.insert(QStringLiteral("attachmentUrl"), *url);
        if (name) m.insert(QStringLiteral("attachmentName"), *name);
        await(me.admin().doc(QStringLiteral("chats/%1/messages/%2").arg(chatId, id)).set(m));
        const Fields summary{{QStringLiteral("lastMessageBody"), QStringLiteral("📷 Photo")},
                             {QStringLiteral("lastMessageAt"), me.clock().now()},
                             {QStringLiteral("lastSenderId"), bobUid}};
        // The summary changes too, so both the chat list and the chat's messages have news, as
        // with a real send.
        await(me.admin().doc(QStringLiteral("chats/") + chatId).update(summary));
        // Gives the next message, or a saver started afterwards, a strictly later time;
        // "before-start.jpg" depends on being older than the start.
        me.clock().advance(1ms);
        // Lets the saver see the message and finish with it, so callers can look at saved() right
        // after arrive().
        pump();
        return id;
    }

    // The pump lets the first snapshots arrive, so what is already there is seen before the test
    // adds anything.
    void startSaver() {
        auto s = me.scope();
        MediaAutoSaver::instance().start();
        pump();
    }
    // The scope only chooses whose saver is returned; the reference is used after the scope has
    // closed.
    MediaAutoSaver& saver() {
        auto s = me.scope();
        return MediaAutoSaver::instance();
    }
    // A live view of what the fake library received. It keeps bytes and permissions, which can be
    // checked after the temporary file is gone.
    const QList<platform::SavedMedia>& saved() { return me.platform().photoLibrary->saved(); }
    // Always sets both kinds, so a test does not depend on the defaults.
    void setPrefs(bool images, bool videos) {
        auto s = me.scope();
        await(AppPrefs::instance().setAutoDownloadImages(images));
        await(AppPrefs::instance().setAutoDownloadVideos(videos));
    }

    TestEnvironment bob;
    // Built from `bob` to share his backend, and destroyed before him.
    TestEnvironment me{bob};
    QString myUid;
    QString bobUid;
    QString chatId;
};

// Follows one picture from upload to album, then makes sure that later changes in the chat don't
// save it twice.
TEST_F(AutoSaveTest, AnImageFromAColleagueIsSavedOnceIntoTheAlbum) {
    base::LogCapture log;
    startSaver();
    EXPECT_TRUE(saver().isStarted());
    const QByteArray bytes = QByteArrayLiteral("\xFF\xD8 x-ray \xFF\xD9");
    const QString id =
        arrive(FsMsgType::Image, stored(bytes), QStringLiteral("Chest X-ray (AP).jpg"));
    // ASSERT, because the lines below index into the list.
    ASSERT_EQ(saved().size(), 1);
    EXPECT_EQ(saved()[0].album, QStringLiteral("Zelqo"));
    EXPECT_FALSE(saved()[0].video);
    // Spaces and brackets each become an underscore, while hyphen and dot stay: in "X-ray (AP)"
    // the space and the opening bracket give the double underscore.
    EXPECT_EQ(QFileInfo(saved()[0].path).fileName(), QStringLiteral("auto-Chest_X-ray__AP_.jpg"));
    EXPECT_EQ(saved()[0].bytes, bytes);
    EXPECT_TRUE(
        log.contains(QStringLiteral("[autosave] saved ") + id + QStringLiteral(" (image)")));

    // Later snapshots of the chat still hold it; it is not saved again.
    arrive(FsMsgType::Text, std::nullopt, std::nullopt);
    {
        auto s = me.scope();
        // Changes the saved message itself, so it comes back as modified and not merely as part of
        // a snapshot with a new one.
        await(ChatsRepo::instance().toggleStar(chatId, id, true));
    }
    pump();
    EXPECT_EQ(saved().size(), 1);
}

struct KindsCase {
    bool images;
    bool videos;
    // false stands for a saved image and true for a video; {true} therefore means the image was
    // skipped.
    QList<bool> savedVideoFlags;  // in arrival order: an image, then a video
};

class AutoSaveKinds : public AutoSaveTest, public testing::WithParamInterface<KindsCase> {};

// The preferences are set before the start, and the kinds arrive in a fixed order, so the list
// shows what was saved and in which order.
TEST_P(AutoSaveKinds, TheSettingsChooseWhichKindsAreSaved) {
    setPrefs(GetParam().images, GetParam().videos);
    startSaver();
    arrive(FsMsgType::Image, stored("img"));
    arrive(FsMsgType::Video, stored("vid"), QStringLiteral("clip.mp4"));
    QList<bool> flags;
    for (const platform::SavedMedia& m : saved()) flags.append(m.video);
    EXPECT_EQ(flags, GetParam().savedVideoFlags);
}

// All four combinations, so neither switch can secretly decide for the other kind.
INSTANTIATE_TEST_SUITE_P(Settings, AutoSaveKinds,
                         testing::Values(KindsCase{true, true, {false, true}},
                                         KindsCase{false, true, {true}},
                                         KindsCase{true, false, {false}},
                                         KindsCase{false, false, {}}));

// A message skipped for its setting is not marked as done. The next snapshot considers it again,
// unlike a refused photo library, which settles the message for good.
TEST_F(AutoSaveTest, AnImageSkippedWhileItsSettingWasOffIsSavedOnceItIsOn) {
    setPrefs(false, true);
    startSaver();
    const QString id = arrive(FsMsgType::Image, stored("later"));
    EXPECT_TRUE(saved().isEmpty());
    setPrefs(true, true);
    arrive(FsMsgType::Text, std::nullopt, std::nullopt);  // the next snapshot of the chat
    ASSERT_EQ(saved().size(), 1);
    EXPECT_TRUE(saved()[0].path.contains(id));
}

// Each message fails exactly one condition: age, sender, deletion, URL, kind or origin.
TEST_F(AutoSaveTest, OnlyNewMediaOfOthersFromThisStorageIsSaved) {
    // One URL that can be downloaded serves most of the cases, so a skipped message was skipped
    // for its own reason and not because its file was unavailable.
    const QString url = stored("bytes");
    // Arrives before the start and must stay unsaved even though everything else about it fits.
    arrive(FsMsgType::Image, url, QStringLiteral("before-start.jpg"));
    startSaver();
    base::LogCapture log;
    arrive(FsMsgType::Image, url, QStringLiteral("mine.jpg"), myUid);
    arrive(FsMsgType::Image, url, QStringLiteral("deleted.jpg"), QString(), true);
    arrive(FsMsgType::Image, std::nullopt, QStringLiteral("still-uploading.jpg"));
    arrive(FsMsgType::Doc, url, QStringLiteral("report.pdf"));
    arrive(FsMsgType::Audio, url, QStringLiteral("voice.m4a"));
    arrive(FsMsgType::Dicom, url, QStringLiteral("ct.dcm"));
    // A message may name any URL; only the storage's own files are fetched.
    const QString secret = me.platform().folders->documents() + QStringLiteral("/private.jpg");
    const QString foreign =
        arrive(FsMsgType::Image, QUrl::fromLocalFile(secret).toString(), QStringLiteral("x.jpg"));
    arrive(FsMsgType::Image, QStringLiteral("https://example.org/x.jpg"), QStringLiteral("y.jpg"));
    EXPECT_TRUE(saved().isEmpty());
    // Stricter than an empty album: nothing was even requested, so the origin is checked before
    // the download.
    EXPECT_TRUE(me.platform().downloader->requested().isEmpty());
    // Shows that the foreign message was looked at and turned down, not just overlooked.
    EXPECT_TRUE(
        log.contains(QStringLiteral("[autosave] not from this storage — skipping ") + foreign));
}

// Two messages share the name "scan.jpg". Without a place of its own for each, the second picture
// could overwrite the first while it is being saved.
TEST_F(AutoSaveTest, EveryMessageHasItsOwnTemporaryFile) {
    startSaver();
    const QString first =
        arrive(FsMsgType::Image, stored("first picture"), QStringLiteral("scan.jpg"));
    const QString second =
        arrive(FsMsgType::Image, stored("second picture"), QStringLiteral("scan.jpg"));
    const QString unnamed = arrive(FsMsgType::Image, stored("no name"), std::nullopt);
    ASSERT_EQ(saved().size(), 3);
    EXPECT_EQ(saved()[0].bytes, QByteArray("first picture"));
    EXPECT_EQ(saved()[1].bytes, QByteArray("second picture"));
    EXPECT_NE(saved()[0].path, saved()[1].path);
    // The message id is part of the path; it is what separates files of the same name.
    EXPECT_TRUE(saved()[1].path.contains(second));
    // With no name to use, the file is named after the id, which keeps it unique.
    EXPECT_EQ(QFileInfo(saved()[2].path).fileName(), QStringLiteral("auto-zelqo-") + unnamed);
    EXPECT_EQ(saved()[2].bytes, QByteArray("no name"));
    EXPECT_TRUE(saved()[0].path.startsWith(me.platform().folders->temporary()));
    Q_UNUSED(first);
}

// A received photo or video waits in a copy only this user can read, which goes once the
// save has ended, saved or not: nothing piles up in the cache.
TEST_F(AutoSaveTest, TheTemporaryCopyIsOwnerOnlyAndGoesOnceTheSaveHasEnded) {
    startSaver();
    const QString photo = arrive(FsMsgType::Image, stored("photo"), QStringLiteral("ward.jpg"));
    const QString video = arrive(FsMsgType::Video, stored("video"), QStringLiteral("echo.mp4"));
    ASSERT_EQ(saved().size(), 2);
    // The bits for group and others only; the owner's are left out because they may be set.
    constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                 QFileDevice::WriteGroup | QFileDevice::WriteOther;
    for (const platform::SavedMedia& m : saved()) {
        // These are the permissions the library saw during the save; the file itself no longer
        // exists, as the next line requires.
        EXPECT_EQ(m.permissions & kOthers, QFileDevice::Permissions()) << m.path.toStdString();
        EXPECT_FALSE(QFileInfo::exists(m.path));
        // The message's own folder has to go as well, or empty folders would pile up in place of
        // files.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(m.path).absolutePath()));
    }
    EXPECT_EQ(saved()[0].bytes, QByteArray("photo"));
    EXPECT_EQ(saved()[1].bytes, QByteArray("video"));

    // A save that fails leaves nothing behind either.
    me.platform().photoLibrary->setSaveFailure(
        std::make_exception_ptr(base::Error(QStringLiteral("disk full"))));
    // Built by hand with id and name alone, enough to ask the saver where this message's copy
    // would have been.
    FsMessage failed;
    failed.id = arrive(FsMsgType::Image, stored("lost"), QStringLiteral("lost.jpg"));
    failed.attachmentName = QStringLiteral("lost.jpg");
    // The folder is checked instead of the file, which covers both; asking for the path must not
    // create it either.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(saver().temporaryFileFor(failed)).absolutePath()));
    Q_UNUSED(photo);
    Q_UNUSED(video);
}

// What a process that ended left in the auto-save folder (also the older layout of one folder
// per message) goes at the next start; the folder of an instance that still runs stays.
TEST_F(AutoSaveTest, AStartClearsWhatEndedProcessesLeftAndSparesARunningOnes) {
    const QString root = me.platform().folders->temporary() + QStringLiteral("/autosave");
    // Creates a file with its folders below the auto-save root, as another process would have left
    // it, and returns the full path.
    const auto leave = [&](const QString& relative) {
        const QString path = root + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'v'));
        return path;
    };
    // The older layout: the message folder lies directly under the root, without a "run-" folder
    // around it.
    const QString older = leave(QStringLiteral("0b8d2c1e/auto-clip.mp4"));
    // Has no lock file beside it, which marks its process as ended.
    const QString ended = leave(QStringLiteral("run-ended/0b8d2c1f/auto-scan.jpg"));
    const QString running = leave(QStringLiteral("run-live/0b8d2c20/auto-ward.jpg"));
    // The lock is what tells a running instance from an ended one. It lies next to the run's
    // folder, whose root the calls above have created, and is held until the test ends.
    QLockFile live(root + QStringLiteral("/run-live.lock"));  // another instance, still running
    // Does not wait. If the lock could not be taken, "run-live" would look abandoned and the test
    // would prove nothing.
    ASSERT_TRUE(live.tryLock(0));
    startSaver();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(older).absolutePath()));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/run-ended")));
    EXPECT_TRUE(QFileInfo::exists(running));

    // The saver's own folder goes with it.
    arrive(FsMsgType::Image, stored("img"));
    ASSERT_EQ(saved().size(), 1);
    EXPECT_TRUE(saved()[0].path.startsWith(root + QStringLiteral("/run-")));
    const QStringList runs{QStringLiteral("run-live")};
    // While the saver lives, its own run folder stands beside the other instance's; without this
    // check the comparison after the reset could pass for a folder that never existed.
    EXPECT_NE(QDir(root).entryList({QStringLiteral("run-*")}, QDir::Dirs), runs);
    {
        auto s = me.scope();
        // Destroys the saver, within my scope, which is when its run folder has to be cleared
        // away.
        me.env().reset<MediaAutoSaver>();
    }
    EXPECT_EQ(QDir(root).entryList({QStringLiteral("run-*")}, QDir::Dirs), runs);
    EXPECT_TRUE(QFileInfo::exists(running));
}

TEST_F(AutoSaveTest, ARefusedPhotoLibrarySkipsTheMessageForGood) {
    // The first value is the current access, the second the answer to a request, so asking does
    // not help here.
    me.platform().photoLibrary->setAccess(PhotoAccess::denied, PhotoAccess::denied);
    base::LogCapture log;
    startSaver();
    const QString id = arrive(FsMsgType::Image, stored("img"));
    EXPECT_TRUE(
        log.contains(QStringLiteral("[autosave] Photos permission denied — skipping ") + id));
    // The member is asked once for this message, not over and over.
    EXPECT_EQ(me.platform().photoLibrary->requestCount(), 1);
    me.platform().photoLibrary->setAccess(PhotoAccess::granted, PhotoAccess::granted);
    // Brings a new snapshot after access was granted. The refused image is in it, yet stays
    // unsaved, because the refusal has settled it.
    arrive(FsMsgType::Text, std::nullopt, std::nullopt);
    EXPECT_TRUE(saved().isEmpty());
}

// Moves the saver through changes of its surroundings: no user, a chat list that shrinks, and
// another account on the same computer. It is started once with a user and must follow the rest by
// itself.
TEST_F(AutoSaveTest, ItFollowsTheChatListAndTheSignedInMember) {
    // The lambda runs at once and confines the scope to this check. The start without a user has
    // no lasting effect, so a later start still works.
    EXPECT_FALSE([&] {
        auto s = me.scope();
        me.signOut();
        MediaAutoSaver::instance().start();  // nobody signed in: not started
        return MediaAutoSaver::instance().isStarted();
    }());
    {
        auto s = me.scope();
        me.signIn(QStringLiteral("+15550000001"));
    }
    startSaver();
    arrive(FsMsgType::Text, std::nullopt, std::nullopt);
    EXPECT_EQ(saver().watchedChats(), QStringList{chatId});

    // The chat leaves my list: its messages are no longer watched.
    {
        auto s = me.scope();
        // Removes the chat from my list only; the saver has to drop its listener because the list
        // changed, not because messages were deleted.
        await(ChatsRepo::instance().deleteChatForMe(chatId));
    }
    pump();
    EXPECT_TRUE(saver().watchedChats().isEmpty());

    // Another member signs in on this computer: their chats are followed, not mine.
    TestEnvironment carol(me);
    const QString carolUid = carol.signIn(QStringLiteral("+15550000003"));
    QString carolsChat;
    {
        auto s = me.scope();
        me.signOut();
        // Checked between the two sign-ins: the old member's chats are dropped at sign-out, before
        // anyone else is there.
        EXPECT_TRUE(saver().watchedChats().isEmpty());
        // Signs in with the number Bob uses in his own environment, so the same account is now
        // open in two places.
        me.signIn(QStringLiteral("+15550000002"));  // Bob's account, here
        carolsChat = await(ChatsRepo::instance().createOrGetDirect(carolUid)).id;
    }
    {
        auto s = carol.scope();
        await(ChatsRepo::instance().sendText(carolsChat, QStringLiteral("Hi Bob")));
    }
    pump();
    // The saver was not started again; it found the new member's chats through the change of user.
    EXPECT_TRUE(saver().watchedChats().contains(carolsChat));
    {
        auto s = carol.scope();
        const QString path = QStringLiteral("chat_attachments/%1/pic").arg(carolsChat);
        await(carol.backend()
                  .storage()
                  .putData(path, "from carol", backend::UploadMetadata{})
                  ->result());
        const QString url = await(carol.backend().storage().downloadUrl(path));
        // Registered with my downloader, since the saver that will fetch the file runs in my
        // environment.
        me.platform().downloader->serve(QUrl(url), "from carol");
        // Sent as Carol through the repository, because arrive() writes only into the first chat.
        await(ChatsRepo::instance().sendAttachment(
            carolsChat, url, std::nullopt, QStringLiteral("pic.jpg"), QStringLiteral("image/jpeg"),
            10, FsMsgType::Image));
    }
    pump();
    // The texts sent earlier saved nothing, so Carol's picture is the only entry.
    ASSERT_EQ(saved().size(), 1);
    EXPECT_EQ(saved()[0].bytes, QByteArray("from carol"));
}

}  // namespace
