/*
 * Checks how StorageRepo puts avatars and group photos into object storage. Each upload starts
 * from a file in a temporary directory and goes through the StorageRepo instance; the result is
 * then read back through the backend's storage interface, so the repo does not vouch for itself.
 * The instance works for the user whose environment is in scope, so a scope has to be held around
 * the calls.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "backend/backend.h"
#include "backend/errors.h"
#include "backend/local/local_backend.h"
#include "backend/storage.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/storage_repo.h"
#include "testing/qt_print.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using testing_support::await;
using testing_support::TestEnvironment;

namespace {

class StorageRepoTest : public ::testing::Test {
protected:
    // The QFile closes and flushes when it goes out of scope, so the bytes are on disk before the
    // caller hands the path to an upload.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    backend::Storage& storage() { return t.backend().storage(); }
    // Reads at most 1 << 20 = 1,048,576 bytes. A failed read throws out of await, and the group
    // test uses that to show that an object does not exist.
    QByteArray stored(const QString& objectPath) {
        return await(storage().getData(objectPath, 1 << 20));
    }

    TestEnvironment t;
    QTemporaryDir dir;
};

// Encodes a real picture in memory, because an avatar is decoded on its way to storage. A group
// photo is stored byte for byte, so its test can use plain text as content.
QByteArray pngOf(int width, int height, Qt::GlobalColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

TEST_F(StorageRepoTest, MyPhotoIsAJpegOfAtMost1024PxThatReplacesTheOneBefore) {
    const QString me = t.signIn();
    auto scope = t.scope();
    const QString path = QStringLiteral("avatars/") + me + QStringLiteral(".jpg");
    const StorageUploadResult first = await(StorageRepo::instance().uploadAvatar(
        file(QStringLiteral("a.png"), pngOf(40, 40, Qt::red))));
    const StorageUploadResult second = await(StorageRepo::instance().uploadAvatar(
        file(QStringLiteral("b.png"), pngOf(3000, 1500, Qt::blue))));
    EXPECT_NE(first.downloadUrl, second.downloadUrl);
    // Both uploads land on the same object path, yet the addresses differ: the address changes
    // with the content while the object is overwritten.
    EXPECT_EQ(storage().objectPathFromUrl(second.downloadUrl), path);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(stored(path), "JPEG"));
    // The longer side is brought down to 1024 and the other follows in proportion: 1500 * 1024 /
    // 3000 = 512.
    EXPECT_EQ(decoded.size(), QSize(1024, 512));
    EXPECT_EQ(await(storage().getMetadata(path)).contentType, QStringLiteral("image/jpeg"));

    // What is no image, or a file that is gone, reaches the caller and leaves the photo as it was.
    EXPECT_THROW(
        await(StorageRepo::instance().uploadAvatar(file(QStringLiteral("c.jpg"), "not a picture"))),
        base::ArgumentError);
    EXPECT_THROW(
        await(StorageRepo::instance().uploadAvatar(dir.filePath(QStringLiteral("missing.jpg")))),
        std::exception);
    ASSERT_TRUE(decoded.loadFromData(stored(path), "JPEG"));
    EXPECT_EQ(decoded.size(), QSize(1024, 512));
}

TEST_F(StorageRepoTest, AGroupHasOnePhotoObjectNamedAfterItsChatWrittenByItsAdmins) {
    TestEnvironment bob(t);
    const QString b = bob.signIn(QStringLiteral("+15550000002"));
    t.signIn();
    QString chatId;
    {
        auto scope = t.scope();
        chatId = await(ChatsRepo::instance().createGroup(QStringLiteral("Ward"), std::nullopt, {b},
                                                         false, false, true))
                     .id;
    }
    auto scope = t.scope();
    const StorageUploadResult r = await(
        StorageRepo::instance().uploadGroupAvatar(chatId, file(QStringLiteral("g.jpg"), "group")));
    EXPECT_EQ(storage().objectPathFromUrl(r.downloadUrl),
              QStringLiteral("group_avatars/%1.jpg").arg(chatId));
    EXPECT_EQ(stored(QStringLiteral("group_avatars/%1.jpg").arg(chatId)), QByteArray("group"));
    // A new photo gets a new address, so that caches show it.
    const StorageUploadResult again = await(
        StorageRepo::instance().uploadGroupAvatar(chatId, file(QStringLiteral("h.jpg"), "newer")));
    EXPECT_NE(again.downloadUrl, r.downloadUrl);
    {
        auto bobScope = bob.scope();
        EXPECT_THROW(await(StorageRepo::instance().uploadGroupAvatar(
                         chatId, file(QStringLiteral("i.jpg"), "bob"))),
                     backend::BackendError);
    }
    EXPECT_EQ(stored(QStringLiteral("group_avatars/%1.jpg").arg(chatId)), QByteArray("newer"));

    // An id that would reach another object is refused before anything is stored.
    for (const char* bad : {"a/b", "..", ""}) {
        EXPECT_THROW(await(StorageRepo::instance().uploadGroupAvatar(
                         QString::fromUtf8(bad), file(QStringLiteral("x.jpg"), "x"))),
                     base::ArgumentError)
            << bad;
    }
    // The id "a/b" would have given this path, so a failing read shows that the refusal came
    // before the write.
    EXPECT_THROW(stored(QStringLiteral("group_avatars/a/b.jpg")), backend::BackendError);
}

TEST_F(StorageRepoTest, UploadsNeedSomeoneSignedIn) {
    auto scope = t.scope();
    const QString photo = file(QStringLiteral("a.jpg"), "a");
    // The unary plus turns each lambda into a plain function pointer. Two lambdas have two
    // different types, and the braced list needs a single one to be deduced.
    for (auto upload : {+[](QString f) { return StorageRepo::instance().uploadAvatar(f); },
                        +[](QString f) {
                            return StorageRepo::instance().uploadGroupAvatar(
                                QStringLiteral("chat-1"), f);
                        }}) {
        try {
            await(upload(photo));
            ADD_FAILURE() << "uploaded signed out";
        } catch (const base::StateError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Not signed in"));
        }
    }
}

}  // namespace
