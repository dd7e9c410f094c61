// The backend's server killed outright while two members chat: both programs say
// "Reconnecting…" while no server runs, start one again by themselves once they can, and what
// was sent meanwhile arrives once; nothing sent before is lost.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "program_driver.h"
#include "program_steps.h"

using namespace program;

namespace {

Match reconnecting() {
    return [](const Widget& w) {
        return w.name == QLatin1String("offline_strip") &&
               w.label == QStringLiteral("Reconnecting…");
    };
}

qint64 serverPid(const QString& backend) {
    QFile state(backend + QStringLiteral("/server/state.json"));
    if (!state.open(QIODevice::ReadOnly)) return 0;
    return qint64(QJsonDocument::fromJson(state.readAll()).object().value("pid").toDouble());
}

// A copy of the server's own descriptor of its folder's lock: the lock belongs to the open
// file, so it outlives the server for as long as the copy stays open, and no new server can
// start in the meantime. Taking the lock anew after the kill would race the programs' own
// restart.
class HeldLock {
public:
    HeldLock(qint64 pid, const QString& lockFile) {
        const int process = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
        if (process < 0) return;
        const QString dir = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QFileInfo& fd : QDir(dir).entryInfoList(QDir::Files | QDir::System)) {
            if (fd.symLinkTarget() != lockFile) continue;
            fd_ = int(::syscall(SYS_pidfd_getfd, process, fd.fileName().toInt(), 0));
            break;
        }
        ::close(process);
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    [[nodiscard]] bool held() const { return fd_ >= 0; }
    void release() {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }

private:
    int fd_ = -1;
};

TEST(ServerRestart, AServerKilledMidConversationComesBackWithNothingLostOrSentTwice) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    if (qEnvironmentVariableIsSet("ZELQO_PROGRAM_TEST_KEEP")) {
        root.setAutoRemove(false);
        std::fprintf(stderr, "server_restart_tests: kept in %s\n", qPrintable(root.path()));
    }
    const QString home = root.path() + QStringLiteral("/home");
    const QString backend = home + QStringLiteral("/.zelqo-local-backend");
    QDir().mkpath(home);
    Instance alice(QStringLiteral("alice"), home, root.path());
    ASSERT_TRUE(alice.waitFor(named(QStringLiteral("mac_link_code")), kScreenMs))
        << alice.logTail().toStdString();
    Instance bob(QStringLiteral("bob"), home, root.path());
    ASSERT_NO_FATAL_FAILURE(signUp(alice, home, kAlice));
    ASSERT_NO_FATAL_FAILURE(signUp(bob, home, kBob));
    Store store(home);
    const QString aliceUid = store.uidOf(kAlice.phone);
    ASSERT_FALSE(aliceUid.isEmpty());
    ASSERT_NO_FATAL_FAILURE(openChat(alice, kBob));
    ASSERT_NO_FATAL_FAILURE(send(alice, QStringLiteral("Before the outage")));
    ASSERT_TRUE(waitUntil(
        [&] {
            return store.messagesOf(aliceUid).contains(aliceUid +
                                                       QStringLiteral(":Before the outage"));
        },
        kScreenMs));

    // Killed outright, its folder's lock kept for a while, so that no new server can start yet.
    const qint64 first = serverPid(backend);
    ASSERT_GT(first, 0);
    HeldLock lock(first, QFileInfo(backend + QStringLiteral("/server/lock")).canonicalFilePath());
    if (!lock.held()) GTEST_SKIP() << "cannot copy the server's descriptors (pidfd_getfd)";
    ASSERT_EQ(::kill(pid_t(first), SIGKILL), 0);
    ASSERT_NO_FATAL_FAILURE(send(alice, QStringLiteral("During the outage")));
    // A chat opened on its own page has no strip; the home screen says it.
    ASSERT_TRUE(alice.clickWhenShown(withTip(QStringLiteral("Back"))));
    for (const Instance* app : {&alice, &bob}) {
        EXPECT_TRUE(app->waitFor(reconnecting(), kScreenMs).has_value())
            << app->label().toStdString() << " does not say it is reconnecting"
            << app->logTail().toStdString();
    }

    // Back by themselves once a server can start.
    lock.release();
    for (const Instance* app : {&alice, &bob}) {
        EXPECT_TRUE(app->waitGone(reconnecting(), kScreenMs))
            << app->label().toStdString() << " still says it is reconnecting"
            << app->logTail().toStdString();
    }
    EXPECT_NE(serverPid(backend), first);
    Store again(home);
    ASSERT_TRUE(waitUntil(
        [&] {
            return again.messagesOf(aliceUid).contains(aliceUid +
                                                       QStringLiteral(":During the outage"));
        },
        kScreenMs))
        << again.messagesOf(aliceUid).join(u'\n').toStdString() << alice.logTail().toStdString();
    const QStringList messages = again.messagesOf(aliceUid);
    EXPECT_EQ(messages.count(aliceUid + QStringLiteral(":Before the outage")), 1);
    EXPECT_EQ(messages.count(aliceUid + QStringLiteral(":During the outage")), 1);
}

}  // namespace
