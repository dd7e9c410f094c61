/*
 * Checks preferences, key-value boxes and program folders against the real file system, mostly
 * inside a temporary directory. Where persistence matters, a second object is built over the same
 * path, so what it reads must have reached the disk. The failure tests block or damage a file, or
 * switch on write failures, then check that the error surfaces and that no unwritten value
 * remains. Asynchronous operations go through await, which runs them to their end and rethrows
 * their errors.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "base/errors.h"
#include "platform/desktop_folders.h"
#include "platform/desktop_key_value_boxes.h"
#include "platform/desktop_preferences_store.h"
#include "platform/file_key_value_box.h"
#include "platform/key_value_box.h"
#include "test_support.h"

using platform_test::await;

namespace {

// A fresh fixture is built for each test, so no files carry over. Neither "config" nor "data"
// exists at first: a test that doesn't make them itself relies on the store to do so.
class StorageTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString prefsFile() const { return dir.filePath(QStringLiteral("config/preferences.ini")); }
    QString boxFolder() const { return dir.filePath(QStringLiteral("data/boxes")); }
};

TEST_F(StorageTest, PreferencesKeepEachValueWithItsTypeAcrossRestarts) {
    {
        // This store is destroyed at the end of the block, so the reopened one can know only what
        // was written to the file.
        platform::DesktopPreferencesStore store(prefsFile());
        await(store.setBool(QStringLiteral("app_lock_enabled"), true));
        await(store.setInt(QStringLiteral("disappearing_ttl_hours"), 24));
        await(store.setDouble(QStringLiteral("ratio"), 0.1));
        await(store.setString(QStringLiteral("zelqo.session.id"), QStringLiteral("true")));
        await(store.setString(QStringLiteral("empty"), QString()));
        // The comma inside the first item and the empty second item rule out a plain comma join:
        // "a,b,,c" would split into four parts instead of these three.
        await(store.setStringList(QStringLiteral("list"),
                                  {QStringLiteral("a,b"), QString(), QStringLiteral("c")}));
    }
    platform::DesktopPreferencesStore reopened(prefsFile());
    EXPECT_EQ(reopened.boolValue(QStringLiteral("app_lock_enabled")), true);
    EXPECT_EQ(reopened.intValue(QStringLiteral("disappearing_ttl_hours")), 24);
    // The comparison is exact although 0.1 has no exact binary form, so the stored form must read
    // back as the very same double.
    EXPECT_EQ(reopened.doubleValue(QStringLiteral("ratio")), 0.1);
    // A text that looks like a boolean stays a text.
    EXPECT_EQ(reopened.stringValue(QStringLiteral("zelqo.session.id")), QStringLiteral("true"));
    EXPECT_EQ(reopened.boolValue(QStringLiteral("zelqo.session.id")), std::nullopt);
    EXPECT_EQ(reopened.stringValue(QStringLiteral("empty")), QString());
    EXPECT_EQ(reopened.stringListValue(QStringLiteral("list")),
              (QStringList{QStringLiteral("a,b"), QString(), QStringLiteral("c")}));
    EXPECT_FALSE(reopened.contains(QStringLiteral("missing")));
}

// One key is written first as a number and then as text. The number must be gone for the typed
// getter, and the key must be listed once, not once per type.
TEST_F(StorageTest, PreferenceChangingTypeOrRemovedLeavesNoOldValue) {
    platform::DesktopPreferencesStore store(prefsFile());
    await(store.setInt(QStringLiteral("k"), 5));
    await(store.setString(QStringLiteral("k"), QStringLiteral("five")));
    EXPECT_EQ(store.intValue(QStringLiteral("k")), std::nullopt);
    EXPECT_EQ(store.stringValue(QStringLiteral("k")), QStringLiteral("five"));
    EXPECT_EQ(store.keys(), QStringList{QStringLiteral("k")});
    await(store.remove(QStringLiteral("k")));
    // The first store is still alive here, so the removal must be on disk by the time its task
    // ends, not when the store is destroyed.
    platform::DesktopPreferencesStore reopened(prefsFile());
    EXPECT_FALSE(reopened.contains(QStringLiteral("k")));
}

TEST_F(StorageTest, PreferencesThatCannotBeWrittenFail) {
    // The file's place is taken by a folder: nothing can be written there.
    QDir().mkpath(prefsFile());
    platform::DesktopPreferencesStore store(prefsFile());
    EXPECT_THROW(await(store.setBool(QStringLiteral("k"), true)), base::Error);
    // What was not written is not read back either, and the next write fails the same way.
    EXPECT_EQ(store.boolValue(QStringLiteral("k")), std::nullopt);
    EXPECT_TRUE(store.keys().isEmpty());
    EXPECT_THROW(await(store.setString(QStringLiteral("k"), QStringLiteral("x"))), base::Error);
    EXPECT_FALSE(store.contains(QStringLiteral("k")));

    // Once the way is clear, writes succeed again.
    QDir(prefsFile()).removeRecursively();
    // The same store object is used after its two failures, so an earlier failed write must not
    // block later ones.
    await(store.setBool(QStringLiteral("k"), true));
    EXPECT_EQ(platform::DesktopPreferencesStore(prefsFile()).boolValue(QStringLiteral("k")), true);
}

// The first key is put again after "__asked__" and must keep its place while taking the new value.
// Sorting the keys would move "1234567" to the front, so the expected order also tells insertion
// order from sorted order.
TEST_F(StorageTest, BoxKeepsEntriesInFirstPutOrderAcrossRestarts) {
    {
        platform::DesktopKeyValueBoxes boxes(boxFolder());
        auto box = await(boxes.open(QStringLiteral("contact_book")));
        await(box->put(QStringLiteral("9876543210"), QStringLiteral("Dr. Rao")));
        await(box->put(QStringLiteral("__asked__"), QStringLiteral("1")));
        await(box->put(QStringLiteral("9876543210"), QStringLiteral("Dr. A. Rao")));
        await(box->putAll({{QStringLiteral("1234567"), QStringLiteral("Short")}}));
        EXPECT_EQ(await(boxes.open(QStringLiteral("contact_book"))), box);  // opened once
    }
    platform::DesktopKeyValueBoxes boxes(boxFolder());
    // A box file on disk doesn't count as open: each DesktopKeyValueBoxes object starts with
    // nothing open.
    EXPECT_FALSE(boxes.isOpen(QStringLiteral("contact_book")));
    auto box = await(boxes.open(QStringLiteral("contact_book")));
    EXPECT_EQ(box->keys(), (QStringList{QStringLiteral("9876543210"), QStringLiteral("__asked__"),
                                        QStringLiteral("1234567")}));
    EXPECT_EQ(box->get(QStringLiteral("9876543210")), QStringLiteral("Dr. A. Rao"));
    await(box->replaceAll({{QStringLiteral("x"), QStringLiteral("y")}}));
    // Removing a key that isn't there must succeed quietly, since await would rethrow a failure
    // and end the test.
    await(box->remove(QStringLiteral("missing")));
    platform::DesktopKeyValueBoxes again(dir.filePath(QStringLiteral("data/boxes")));
    EXPECT_EQ(await(again.open(QStringLiteral("contact_book")))->entries(),
              (platform::BoxEntries{{QStringLiteral("x"), QStringLiteral("y")}}));
}

// "a/b" would stay below the folder but is refused all the same, as is the empty name. The error
// must be an ArgumentError, which tells a bad name from a failed read or write.
TEST_F(StorageTest, BoxNamesThatCouldLeaveTheFolderAreRefused) {
    platform::DesktopKeyValueBoxes boxes(boxFolder());
    for (const QString& name : {QStringLiteral("../escape"), QStringLiteral(""),
                                QStringLiteral("a/b"), QStringLiteral("..")}) {
        EXPECT_THROW(await(boxes.open(name)), base::ArgumentError) << name.toStdString();
    }
}

TEST_F(StorageTest, DamagedBoxFailsToOpenInsteadOfReadingEmpty) {
    QDir().mkpath(boxFolder());
    // This name must match the one the boxes give their files. Otherwise the open below would find
    // no file and the damage would go untested.
    QFile file(boxFolder() + QStringLiteral("/contact_book.box.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The JSON stops in the middle of an array, as a write that was cut short would leave it.
    file.write("{\"entries\": [[\"a\", ");
    file.close();
    platform::DesktopKeyValueBoxes boxes(boxFolder());
    EXPECT_THROW(await(boxes.open(QStringLiteral("contact_book"))), base::Error);
    // A failed open must not leave the box registered, or a later open could hand out an empty
    // one.
    EXPECT_FALSE(boxes.isOpen(QStringLiteral("contact_book")));
}

TEST_F(StorageTest, FailedBoxWriteLeavesMemoryAndDiskAsTheyWere) {
    const QString path = dir.filePath(QStringLiteral("box.json"));
    platform::FileKeyValueBox box(QStringLiteral("b"), path);
    await(box.put(QStringLiteral("k"), QStringLiteral("old")));
    // From here on writes fail on request. Had replaceAll changed memory before writing, "k" would
    // be gone and "n" listed in its place.
    box.setFailWrites(true);
    EXPECT_THROW(await(box.replaceAll({{QStringLiteral("n"), QStringLiteral("new")}})),
                 base::Error);
    EXPECT_EQ(box.keys(), QStringList{QStringLiteral("k")});
    platform::FileKeyValueBox reread(QStringLiteral("b"), path);
    // The box is built directly here, not through DesktopKeyValueBoxes, so the file is loaded by
    // hand before reading.
    reread.load();
    EXPECT_EQ(reread.get(QStringLiteral("k")), QStringLiteral("old"));
}

TEST_F(StorageTest, ProgramFoldersAreCreatedForTheUserOnly) {
    // All roots lie under the temporary directory, which keeps the user's real folders out of the
    // test.
    const platform::DesktopFolders folders(platform::FolderRoots::under(dir.path()));
    for (const QString& path :
         {folders.temporary(), folders.cache(), folders.appData(), folders.appConfig()}) {
        const QFileInfo info(path);
        EXPECT_TRUE(info.isDir()) << path.toStdString();
        // The mask keeps three permission bits, and none may be set. Mode 0700 leaves nothing and
        // passes, while 0750 leaves ReadGroup and fails.
        EXPECT_EQ(info.permissions() &
                      (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::WriteOther),
                  QFileDevice::Permissions())
            << path.toStdString();
        EXPECT_TRUE(path.startsWith(dir.path()));
    }
    // Documents and pictures need only exist; their permissions are not checked.
    EXPECT_TRUE(QFileInfo(folders.documents()).isDir());
    EXPECT_TRUE(QFileInfo(folders.pictures()).isDir());
}

// These are the real locations of the user running the test, so only the paths are compared and no
// folder is made through DesktopFolders.
TEST(StandardFolders, FollowTheProgramsOwnLocations) {
    const auto roots = platform::FolderRoots::standard();
    EXPECT_TRUE(roots.temporary.startsWith(roots.cache));
    EXPECT_NE(roots.appData, roots.cache);
    EXPECT_FALSE(roots.pictures.isEmpty());
}

}  // namespace
