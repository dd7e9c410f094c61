/*
 * Checks that the files the backend keeps on disk are closed to the machine's other accounts. The
 * fixture sets a permissive umask, so private modes can only come from the backend's own work. One
 * test fills a fresh store and inspects what was created; the other loosens an existing store and
 * expects each kind of start, the companion tool's and the program's, to tighten it again.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "backend/firestore.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "backend/local/outbox.h"
#include "backend/storage.h"
#include "testing/private_modes.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using namespace backend;
using testing_support::await;
using testing_support::openToOthers;
using testing_support::TestEnvironment;

// Every account's chats, the account table and the rooms' secrets live in the backend folder:
// another account of the machine opens none of it, whatever the umask.
namespace {

// Runs under the umask Debian gives a login (022), which leaves new files readable by all.
class FolderModesTest : public ::testing::Test {
protected:
    // umask() returns the mask it replaces, which is kept because the mask belongs to the whole
    // process and would leak into later tests.
    void SetUp() override { umaskBefore_ = ::umask(022); }
    void TearDown() override { ::umask(umaskBefore_); }

private:
    mode_t umaskBefore_ = 0;
};

void openUpEverything(const QString& root) {
    const auto open = [](const QFileInfo& info) {
        // Qt's permission digits are owner, user, group and others, so 0x7755 is the usual 755 and
        // 0x6644 is 644. Folders keep the execute bit, without which they could not be entered.
        QFile::setPermissions(info.filePath(), info.isDir() ? QFileDevice::Permissions(0x7755)
                                                            : QFileDevice::Permissions(0x6644));
    };
    // The iterator below yields only what is inside the root, so the root is opened separately.
    open(QFileInfo(root));
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        open(it.fileInfo());
    }
}

TEST_F(FolderModesTest, TheStoreItsJournalsStorageAndSessionAreTheAccountsAlone) {
    TestEnvironment t;
    const QString folder = t.backendFolder() + "/backend";
    const QString uid = t.signIn("+919812000001");
    {
        auto s = t.scope();
        Firestore& db = t.backend().firestore();
        await(db.doc("users/" + uid).set({{"displayName", "Me"}}, SetOptions{true}));
        await(t.admin().doc("chats/c1").set({{"memberIds", QStringList{uid}}}));
        (void)await(
            t.backend().storage().putData("chat_attachments/c1/x.jpg", "picture", {})->result());
        (void)await(t.backend().storage().putData("avatars/" + uid + ".jpg", "me", {})->result());
        t.backend().localAuth().outbox().append("sms", "+919812000001", "123456 is your code.");
    }
    // SQLite keeps these side files while the database is in use. Their presence is checked first,
    // so that the mode check below really covers them.
    EXPECT_TRUE(QFile::exists(folder + "/documents.sqlite3-wal"));
    EXPECT_TRUE(QFile::exists(folder + "/documents.sqlite3-shm"));
    EXPECT_EQ(openToOthers(folder), QStringList());
    EXPECT_EQ(openToOthers(QFileInfo(t.sessionFile()).path()), QStringList());
}

TEST_F(FolderModesTest, EachStartMendsWhatAnEarlierVersionLeftOpen) {
    TestEnvironment t;
    auto s = t.scope();
    QTemporaryDir dir;
    const QString folder = dir.path() + "/backend";
    {
        // Lives in its own block, so this backend is closed before the modes are changed and the
        // tool starts.
        local::LocalBackend earlier(folder, local::LocalBackend::Options{});
        local::Identity backendItself;
        backendItself.admin = true;
        earlier.setIdentity(backendItself);
        await(earlier.adminFirestore().doc("announcements/a1").set({{"title", "Hi"}}));
        (void)await(
            earlier.storage().putData("chat_attachments/c1/x.jpg", "picture", {})->result());
    }
    openUpEverything(folder);
    // Without this check the test would pass even if openUpEverything had changed nothing.
    ASSERT_FALSE(openToOthers(folder).isEmpty());

    // The companion's start mends it ...
    QProcess tool;
    tool.start(QString::fromUtf8(ZELQO_LOCAL_TOOL), QStringList{"--backend", folder, "users"});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_EQ(openToOthers(folder), QStringList());

    // ... and so does the program's.
    openUpEverything(folder);
    // Constructing the backend is enough: no request is made before the modes are checked.
    local::LocalBackend program(folder, local::LocalBackend::Options{});
    EXPECT_EQ(openToOthers(folder), QStringList());
}

}  // namespace
