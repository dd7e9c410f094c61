/*
 * Exercises storage from the view of its users: round trips, progress, cancelling, leftovers of
 * dead processes, path and URL checks, and who may read avatars and story pictures. The fixture
 * signs in one member and creates the chat they upload to. Tests that need another reader build a
 * second environment from the first, which sees the same documents and objects but signs in as
 * someone else. Documents are changed through the admin handle between calls, and the next storage
 * call is expected to follow the change at once. A last short test covers messaging, which has no
 * push tokens here.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include "backend/auth.h"
#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_storage.h"
#include "backend/messaging.h"
#include "backend/storage.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using namespace backend;
using testing_support::await;
using testing_support::pump;
using testing_support::TestEnvironment;
using testing_support::waitUntil;

namespace {

// Turns a thrown backend error into its code so that it can be compared, and gives "ok" when
// nothing was thrown. Other exception types pass through and fail the test, so they can't be
// mistaken for a refusal.
QString errorCode(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const BackendError& e) {
        return e.code();
    }
    return QStringLiteral("ok");
}

class StorageTest : public ::testing::Test {
protected:
    // The chat "c1" whose attachments the tests store, with the signed-in member in it.
    void SetUp() override {
        me_ = t.signIn("+919811111111");
        await(t.admin().doc("chats/c1").set({{"type", "group"}, {"memberIds", QStringList{me_}}}));
    }
    Storage& storage() { return t.backend().storage(); }
    // The union adds to the list and keeps the members already in it, where a plain value would
    // drop the first member from their own chat. It goes through the admin handle, so the chat's
    // write rules play no part in the test.
    void addToChat(const QString& uid) {
        await(t.admin().doc("chats/c1").update({{"memberIds", Value::arrayUnion({Value(uid)})}}));
    }

    // Returns the object's path as the finished task reports it. A failed upload throws here, so a
    // test that uses this for its setup stops at that point.
    QString upload(const QString& path, const QByteArray& data, const UploadMetadata& meta = {}) {
        auto task = storage().putData(path, data, meta);
        return await(task->result());
    }

    // Further environments are constructed from this one to act as a second user or a later start
    // on the same data, so it must outlive them.
    TestEnvironment t;
    QString me_;
};

TEST_F(StorageTest, RoundTripWithMetadataAndANewUrlForEveryUpload) {
    UploadMetadata meta{"image/jpeg", {{"chatId", "c1"}, {"uploader", "me"}}};
    EXPECT_EQ(upload("chat_attachments/c1/photo.jpg", "first", meta),
              "chat_attachments/c1/photo.jpg");
    const QString url1 = await(storage().downloadUrl("chat_attachments/c1/photo.jpg"));
    EXPECT_TRUE(url1.startsWith("file:///")) << url1.toStdString();
    EXPECT_TRUE(storage().isStorageUrl(url1));
    EXPECT_EQ(storage().objectPathFromUrl(url1), QString("chat_attachments/c1/photo.jpg"));
    // Any Qt consumer reads it as a plain local file.
    QFile direct(QUrl(url1).toLocalFile());
    // The upload's bytes lie in an ordinary file at the URL's path, so opening it needs no storage
    // call.
    ASSERT_TRUE(direct.open(QIODevice::ReadOnly));
    EXPECT_EQ(direct.readAll(), "first");

    // The content type and the custom fields are checked separately, because both have to survive
    // the round trip.
    const UploadMetadata read = await(storage().getMetadata("chat_attachments/c1/photo.jpg"));
    EXPECT_EQ(read.contentType, "image/jpeg");
    EXPECT_EQ(read.customMetadata, meta.customMetadata);
    EXPECT_EQ(await(storage().getData("chat_attachments/c1/photo.jpg", 100)), "first");

    // Writing to the same path replaces the object. The new upload gets a URL of its own and the
    // file behind the old one is gone, so a URL kept from before must be fetched again.
    upload("chat_attachments/c1/photo.jpg", "second");
    const QString url2 = await(storage().downloadUrl("chat_attachments/c1/photo.jpg"));
    EXPECT_NE(url2, url1);
    EXPECT_FALSE(QFile::exists(QUrl(url1).toLocalFile()));  // the old URL stops working
    EXPECT_EQ(await(storage().getData("chat_attachments/c1/photo.jpg", 100)), "second");

    await(storage().deleteObject("chat_attachments/c1/photo.jpg"));
    EXPECT_EQ(errorCode([&] { await(storage().downloadUrl("chat_attachments/c1/photo.jpg")); }),
              "not-found");
}

TEST_F(StorageTest, FilesUploadWithProgressInChunks) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/scan.dcm";
    // Two full chunks and 100 bytes more, so that the last chunk is a partial one and the final
    // report differs from a multiple of the chunk size.
    const QByteArray content(local::LocalStorage::kChunkBytes * 2 + 100, 'x');
    {
        // The inner block closes the file before the upload starts, which flushes the content to
        // disk; otherwise the upload could read a shorter file.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    auto task = storage().putFile("chat_attachments/c1/scan.dcm", file, {"application/dicom", {}});
    QList<qint64> seen;
    // Attached after the upload was created and before its result is awaited. The first chunk is
    // still seen, so progress must not be reported from within putFile itself.
    task->onProgress([&](const UploadProgress& p) {
        EXPECT_EQ(p.totalBytes, content.size());
        seen << p.bytesTransferred;
    });
    await(task->result());
    // The reports are running totals, not chunk sizes: one chunk, two chunks, then the whole
    // length. The last one equals the total, which is what a progress bar needs to reach its end.
    EXPECT_EQ(seen, (QList<qint64>{local::LocalStorage::kChunkBytes,
                                   2 * local::LocalStorage::kChunkBytes, content.size()}));
    EXPECT_EQ(await(storage().getData("chat_attachments/c1/scan.dcm", content.size())), content);
    // The limit given to getData is inclusive: the full size was accepted just above, and one byte
    // less is refused as a whole instead of returning cut-off data.
    EXPECT_EQ(errorCode([&] {
                  await(storage().getData("chat_attachments/c1/scan.dcm", content.size() - 1));
              }),
              "resource-exhausted");
    // The source file is missing here, and the upload reports that through its result, as it does
    // other failures, without throwing from putFile.
    EXPECT_EQ(
        errorCode([&] { await(storage().putFile("x/y", dir.path() + "/missing", {})->result()); }),
        "not-found");
}

TEST_F(StorageTest, ACancelledUploadFailsAndStoresNothing) {
    // Three chunks leave work to do when the first report arrives, so the cancel comes in the
    // middle of the copy and not after it.
    const QByteArray content(local::LocalStorage::kChunkBytes * 3, 'y');
    auto task = storage().putData("chat_attachments/c1/big.jpg", content, {"image/jpeg", {}});
    // Cancelling from inside the progress callback has to be allowed, as this is the moment the
    // upload is surely running. The callback holds the task by reference, so the variable must
    // stay alive until the result has been awaited.
    task->onProgress([&](const UploadProgress&) { task->cancel(); });
    EXPECT_EQ(errorCode([&] { await(task->result()); }), "cancelled");
    // The caller may read this chat, so "not-found" means that no object was recorded, not that
    // access was refused.
    EXPECT_EQ(errorCode([&] { await(storage().getMetadata("chat_attachments/c1/big.jpg")); }),
              "not-found");
}

// A killed process leaves its partial upload behind; the next start clears it, but never
// the copy an upload of another instance is writing now.
TEST_F(StorageTest, PartialUploadsLeftByAKilledProcessGoAtTheNextStart) {
    // Partial copies are kept in this folder under the storage root. The test places files there
    // by hand to imitate uploads that were cut off.
    const QString uploads = t.backend().localStorage().root() + QStringLiteral("/.uploads");
    ASSERT_TRUE(QDir().mkpath(uploads));
    // These two names carry no process id, so only the file's age can tell them apart: one is made
    // two hours old below, the other stays fresh.
    const QString abandoned = uploads + QStringLiteral("/abandoned");
    const QString running = uploads + QStringLiteral("/running");
    for (const QString& path : {abandoned, running}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1000, 'z'));
    }
    {
        // The time is set in a second step, after the writing handle has closed, because writing
        // would move the modification time back to now. Qt needs the file open to change it.
        QFile f(abandoned);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-2 * 3600),
                                  QFileDevice::FileModificationTime));
    }
    // A fresh partial of a process that is gone goes at once (a Retry after a restart sent
    // the file again, and 1.2 GB stayed behind for an hour); this process's own stays.
    QProcess gone;
    // A short command that has ended supplies the id of a process that really existed and is no
    // longer running, which an invented number could not guarantee.
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted(5000));
    // Has to be read between the start and the end of the process, since QProcess reports 0 once
    // it is no longer running.
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(5000));
    // The file name starts with the id of the process that writes it, followed by a dash and a
    // suffix. Both files made here are equally fresh, so the id alone decides which one goes.
    const QString dead = uploads + u'/' + QString::number(deadPid) + QStringLiteral("-a");
    const QString mine =
        uploads + u'/' + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-b");
    for (const QString& path : {dead, mine}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1000, 'z'));
    }
    // Building a second environment on the same data acts as the next start, and the clearing has
    // happened by the time the constructor returns.
    TestEnvironment next(t);
    EXPECT_FALSE(QFile::exists(abandoned));
    // A fresh file of unknown origin is kept, since another instance may still be writing it;
    // removing it would break that upload.
    EXPECT_TRUE(QFile::exists(running));
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_TRUE(QFile::exists(mine));
}

TEST_F(StorageTest, PathsUrlsAndCallersAreChecked) {
    // Covers a doubled slash, dot segments that stay or climb, and a trailing slash. These are
    // refused as malformed before the question of access arises, hence the different code.
    for (const char* bad : {"", "a//b", "a/../b", "./a", "a/"}) {
        EXPECT_EQ(errorCode([&] { await(storage().putData(bad, "x", {})->result()); }),
                  "invalid-argument")
            << bad;
    }
    upload("chat_attachments/c1/report.pdf", "pdf");
    const QString url = await(storage().downloadUrl("chat_attachments/c1/report.pdf"));
    // Two of these are built from a valid URL of a stored object, one with a query added and one
    // with a step upwards in its path. A real token in the text is not enough: the URL has to have
    // the exact form that storage gives out.
    for (const QString& other :
         {QString("file:///etc/passwd"), QString("https://example.org/a.jpg"), url + "?x=1",
          QString(url).replace("/chat_attachments/", "/../chat_attachments/"),
          QString("not a url")}) {
        EXPECT_FALSE(storage().isStorageUrl(other)) << other.toStdString();
    }

    // Only the uploader replaces or deletes an object; nobody signed in may use storage.
    TestEnvironment bob(t);
    // Bob joins the chat so that he may read the report. His failed delete and replacement below
    // then come from not being its uploader, not from being outside the chat.
    addToChat(bob.signIn("+919822222222"));
    {
        auto s = bob.scope();
        EXPECT_EQ(await(bob.backend().storage().getData("chat_attachments/c1/report.pdf", 10)),
                  "pdf");
        EXPECT_EQ(errorCode([&] {
                      await(bob.backend().storage().deleteObject("chat_attachments/c1/report.pdf"));
                  }),
                  "permission-denied");
        EXPECT_EQ(errorCode([&] {
                      await(bob.backend()
                                .storage()
                                .putData("chat_attachments/c1/report.pdf", "evil", {})
                                ->result());
                  }),
                  "permission-denied");
        // After signing out, the same read that succeeded above fails with a code of its own, so a
        // caller can tell a missing sign-in from a refused one.
        bob.signOut();
        EXPECT_EQ(errorCode([&] {
                      await(bob.backend().storage().getData("chat_attachments/c1/report.pdf", 10));
                  }),
                  "unauthenticated");
    }
}

// An avatar and a story's pictures are written in their owner's place only; a story's
// picture is read by those its story admits.
TEST_F(StorageTest, AvatarsAndStoryPicturesBelongToTheirOwner) {
    const QString alice = t.backend().auth().currentUser()->uid;
    upload("avatars/" + alice + ".jpg", "face");
    // The picture is uploaded before its story document exists. The owner's place is enough for
    // writing, and the story's document only matters once somebody else reads.
    upload("status_media/" + alice + "/s1.jpg", "story");
    // The list of exceptions starts empty, so bob is admitted at first and can be shut out later
    // by changing that list alone.
    await(t.admin()
              .doc("statuses/s1")
              .set({{"authorId", alice},
                    {"audienceMode", "contacts_except"},
                    {"audienceExcept", QStringList{}}}));
    TestEnvironment bob(t);
    auto s = bob.scope();
    const QString bobUid = bob.signIn("+919822222222");
    Storage& theirs = bob.backend().storage();
    EXPECT_EQ(
        errorCode([&] { await(theirs.putData("avatars/" + alice + ".jpg", "x", {})->result()); }),
        "permission-denied");
    // This name belongs to neither user, which shows that an avatar path must match the caller's
    // own uid and not merely avoid an existing account.
    EXPECT_EQ(errorCode([&] { await(theirs.putData("avatars/someone.jpg", "x", {})->result()); }),
              "permission-denied");
    EXPECT_EQ(errorCode([&] {
                  await(theirs.putData("status_media/" + alice + "/s2.jpg", "x", {})->result());
              }),
              "permission-denied");
    EXPECT_EQ(
        errorCode([&] { await(theirs.putData("avatars/" + bobUid + ".jpg", "me", {})->result()); }),
        "ok");
    EXPECT_EQ(await(theirs.getData("status_media/" + alice + "/s1.jpg", 10)), "story");
    // Only the story's document changes; the picture is left as it was. The refusal that follows
    // shows that the audience is looked up at each request and not fixed at upload.
    await(t.admin().doc("statuses/s1").update({{"audienceExcept", QStringList{bobUid}}}));
    EXPECT_EQ(errorCode([&] { await(theirs.downloadUrl("status_media/" + alice + "/s1.jpg")); }),
              "permission-denied");
}

// A profile photo in storage (the picture and its sizes) is served to whom its owner's
// document shows it: the photo's privacy, the phone book and blocks decide; the owner always.
TEST_F(StorageTest, AProfilePhotoIsServedAsItsOwnersDocumentShowsIt) {
    const QString alice = t.backend().auth().currentUser()->uid;
    // The three forms in which a photo's path carries the uid: as the file name, before a size
    // suffix, and as a folder. Each must lead to the same owner, or one size could be served while
    // another is refused.
    const QStringList pictures{"avatars/" + alice + ".jpg", "avatars/" + alice + "_200x200.jpg",
                               "avatars/" + alice + "/64.jpg"};
    for (const QString& path : pictures) upload(path, "face");
    TestEnvironment bob(t);
    const QString bobUid = bob.signIn("+919822222222");
    // One setting of alice's documents and whether bob is then served. The privacy text is what
    // her document stores.
    struct Row {
        const char* name;
        const char* privacy;  // empty: no choice stored
        bool bobInHerBook;
        bool aliceBlocksBob;
        bool served;
    };
    // The rows pit the conditions against each other: "nobody" wins although bob is in her book,
    // "contacts" turns on the book alone, and a block wins even over "everyone" with a book entry.
    const Row rows[] = {
        {"no choice", "", false, false, true},
        {"everyone", "everyone", false, false, true},
        {"nobody", "nobody", true, false, false},
        {"my contacts, not in her book", "contacts", false, false, false},
        {"my contacts, in her book", "contacts", true, false, true},
        {"everyone, but she blocked him", "everyone", true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            auto s = t.scope();
            Fields me{{"phoneE164", "+919811111111"}};
            // The field is left out entirely when the row has no choice, which tests the default.
            // As set() without a merge replaces the document, the choice of the row before doesn't
            // linger.
            if (*row.privacy) me.insert("profilePhotoPrivacy", row.privacy);
            await(t.admin().doc("users/" + alice).set(me));
            // The book is keyed by the number without its country prefix: bob signs in with
            // +919822222222 and is found under 9822222222. A key in another form would leave him
            // out of her book.
            const Fields book{{"entries", Fields{{"9822222222", "Bob"}}}};
            // The rows share one backend, so the entry has to be removed when a row doesn't want
            // it. Without that, a later row would still find bob in the book; the block below is
            // treated the same way.
            if (row.bobInHerBook)
                await(t.admin().doc("users/" + alice + "/contact_book/index").set(book));
            else
                await(t.admin().doc("users/" + alice + "/contact_book/index").remove());
            if (row.aliceBlocksBob)
                await(t.admin()
                          .doc("users/" + alice + "/blocked/" + bobUid)
                          .set({{"blockedAt", Timestamp{1, 0}}}));
            else
                await(t.admin().doc("users/" + alice + "/blocked/" + bobUid).remove());
            // Checked in each row, "nobody" included, because the owner's own access must not
            // depend on the choice made for others.
            for (const QString& path : pictures)
                EXPECT_EQ(await(storage().getData(path, 10)), "face");  // the owner
        }
        auto s = bob.scope();
        Storage& theirs = bob.backend().storage();
        const QString expected = row.served ? "ok" : "permission-denied";
        // The URL, the bytes and the metadata are asked for separately, since each is an entrance
        // of its own and a rule applied to just one would leave the photo reachable through the
        // others.
        for (const QString& path : pictures) {
            EXPECT_EQ(errorCode([&] { await(theirs.downloadUrl(path)); }), expected)
                << path.toStdString();
            EXPECT_EQ(errorCode([&] { await(theirs.getData(path, 10)); }), expected)
                << path.toStdString();
            EXPECT_EQ(errorCode([&] { await(theirs.getMetadata(path)); }), expected)
                << path.toStdString();
        }
    }
    // A picture whose account is gone has no choice to follow.
    {
        auto s = t.scope();
        // A missing document is not treated as one without a choice. The first row serves the
        // photo when the field is absent, while here the whole document is gone and the photo is
        // refused.
        await(t.admin().doc("users/" + alice).remove());
    }
    auto s = bob.scope();
    EXPECT_EQ(errorCode([&] { await(bob.backend().storage().downloadUrl(pictures.first())); }),
              "permission-denied");
}

// The pictures of a story whose author blocked the reader are not served to them.
TEST_F(StorageTest, AStoryPictureIsNotServedToWhomItsAuthorBlocked) {
    const QString alice = t.backend().auth().currentUser()->uid;
    upload("status_media/" + alice + "/s1.jpg", "story");
    await(t.admin().doc("statuses/s1").set({{"authorId", alice}, {"audienceMode", "contacts"}}));
    TestEnvironment bob(t);
    const QString bobUid = bob.signIn("+919822222222");
    {
        auto s = bob.scope();
        // Bob can read the picture before the block is written, so the refusal further down can
        // only come from the block.
        EXPECT_EQ(await(bob.backend().storage().getData("status_media/" + alice + "/s1.jpg", 10)),
                  "story");
    }
    // Written under alice's document, as she is the one who blocks. The picture and the story
    // document stay unchanged.
    await(t.admin()
              .doc("users/" + alice + "/blocked/" + bobUid)
              .set({{"blockedAt", Timestamp{1, 0}}}));
    auto s = bob.scope();
    EXPECT_EQ(errorCode([&] {
                  await(bob.backend().storage().getData("status_media/" + alice + "/s1.jpg", 10));
              }),
              "permission-denied");
    // Refused as a story that does not exist is: the answer tells nothing of the block.
    EXPECT_EQ(errorCode([&] { (void)await(bob.backend().firestore().doc("statuses/s1").get()); }),
              "permission-denied");
    // A story that doesn't exist gives the same code as the blocked one above. If the two
    // differed, bob could compare them and learn that he was blocked.
    EXPECT_EQ(errorCode([&] { (void)await(bob.backend().firestore().doc("statuses/none").get()); }),
              "permission-denied");
}

TEST(Messaging, TheDesktopHasNoPushTokens) {
    TestEnvironment t;
    Messaging& m = t.backend().messaging();
    EXPECT_FALSE(m.isSupported());
    // Asking for a token fails when its result is awaited, so callers should look at isSupported()
    // first.
    EXPECT_EQ(errorCode([&] { await(m.getToken()); }), "unimplemented");
    // Deleting succeeds although there is no token, which lets a sign-out call it on every
    // platform. The line has no expectation of its own, but an error thrown here would fail the
    // test.
    await(m.deleteToken());
}

}  // namespace
