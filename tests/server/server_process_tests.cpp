// The server's own program as the program meets it: started for the first client, killed
// outright and started again by the client that lost it with nothing acknowledged lost, one
// per folder however many start at once, ending when nobody uses it, and on its own clock
// whatever clock its starter runs on.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>

#include "backend/firestore.h"
#include "backend/remote/remote_backend.h"
#include "backend/wire/server_place.h"
#include "base/environment.h"
#include "testing/wait.h"

using namespace backend;
using testing_support::await;
using testing_support::waitUntil;

namespace {

const QString kServer = QStringLiteral(ZELQO_SERVER_PROGRAM);

std::unique_ptr<remote::RemoteBackend> companionOf(const QString& folder,
                                                   const QString& program = kServer) {
    remote::ServerLink::Options options;
    options.backendFolder = folder;
    options.companion = true;
    options.serverProgram = program;
    auto client = std::make_unique<remote::RemoteBackend>(options);
    await(client->open(), 30000);
    return client;
}

qint64 serverPid(const QString& folder) {
    const auto state = wire::ServerPlace(folder).readState();
    return state ? state->pid : 0;
}

bool alive(qint64 pid) {
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

TEST(ServerProcess, KilledOutrightItIsStartedAgainAndNothingAcknowledgedIsLost) {
    base::Environment env;
    QTemporaryDir dir;
    auto client = companionOf(dir.path());
    const qint64 first = serverPid(dir.path());
    ASSERT_TRUE(alive(first));

    qint64 counted = -1;
    base::Subscription sub = client->firestore().collection("notes").countSnapshots().listen(
        [&](qint64 n) { counted = n; });
    await(client->firestore().doc("counters/c").set({{"n", 0}}));
    for (int i = 0; i < 20; ++i)
        await(client->firestore().doc(QStringLiteral("notes/n%1").arg(i)).set({{"i", i}}));

    ASSERT_EQ(::kill(pid_t(first), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return !client->isConnected(); }));
    // Sent while no server runs: it waits, and lands once on the server the client starts.
    bool written = false;
    const Fields bump{{"n", Value::increment(1)}};
    auto outage = [&]() -> QCoro::Task<> {
        co_await client->firestore().doc("counters/c").update(bump);
        written = true;
    };
    auto task = outage();
    ASSERT_TRUE(waitUntil([&] { return written; }, 30000));
    EXPECT_NE(serverPid(dir.path()), first);
    EXPECT_EQ(await(client->firestore().doc("counters/c").get()).get("n"), Value(1));
    EXPECT_EQ(await(client->firestore().collection("notes").count()), 20);
    // The live count resumed on the new server.
    await(client->firestore().doc("notes/n20").set({{"i", 20}}));
    EXPECT_TRUE(waitUntil([&] { return counted == 21; }));
}

TEST(ServerProcess, OneServesAFolderAndEndsWhenIdleOrWhenTheFolderIsGone) {
    base::Environment env;
    QTemporaryDir dir;
    const QStringList args{"--folder", dir.path(), "--idle-exit", "1", "--no-rooms"};
    QProcess a;
    QProcess b;
    a.start(kServer, args);
    b.start(kServer, args);
    ASSERT_TRUE(a.waitForStarted() && b.waitForStarted());
    // One finds the folder served and leaves at once; the other serves.
    ASSERT_TRUE(waitUntil(
        [&] { return a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning; },
        10000));
    QProcess& left = a.state() == QProcess::NotRunning ? a : b;
    QProcess& serving = &left == &a ? b : a;
    EXPECT_EQ(left.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return serverPid(dir.path()) == serving.processId(); }));
    {
        auto client = companionOf(dir.path(), QStringLiteral("/nonexistent/zelqo-server"));
        await(client->firestore().doc("notes/n").set({{"x", 1}}));
        EXPECT_EQ(serverPid(dir.path()), serving.processId());
    }
    EXPECT_TRUE(serving.waitForFinished(15000));
    EXPECT_EQ(serving.exitCode(), 0);

    // A server whose folder is removed ends without waiting for its idle time.
    QTemporaryDir other;
    QProcess lasting;
    lasting.start(kServer, {"--folder", other.path(), "--no-rooms"});
    ASSERT_TRUE(waitUntil([&] { return alive(serverPid(other.path())); }));
    ASSERT_TRUE(other.remove());
    EXPECT_TRUE(lasting.waitForFinished(15000));
}

// The library that shifts a program's clock, where this machine has it.
QString shiftedClockLibrary() {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                             "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1"}) {
        if (QFileInfo::exists(QString::fromLatin1(path))) return QString::fromLatin1(path);
    }
    return QString();
}

TEST(ServerProcess, TheServerKeepsTheComputersClockWhateverClockItsStarterRunsOn) {
    const QString library = shiftedClockLibrary();
    if (library.isEmpty()) GTEST_SKIP() << "no shifted-clock library on this machine";
    base::Environment env;
    QTemporaryDir dir;
    // What a client started under a shifted clock hands to what it starts.
    qputenv("LD_PRELOAD", library.toLocal8Bit());
    qputenv("FAKETIME", "+10m");
    QProcess date;
    date.start(QStringLiteral("date"), {QStringLiteral("+%s")});
    date.waitForFinished();
    const qint64 shifted = date.readAllStandardOutput().trimmed().toLongLong();
    std::unique_ptr<remote::RemoteBackend> client;
    try {
        client = companionOf(dir.path());
    } catch (...) {
        qunsetenv("LD_PRELOAD");
        qunsetenv("FAKETIME");
        throw;
    }
    qunsetenv("LD_PRELOAD");
    qunsetenv("FAKETIME");
    ASSERT_GT(shifted - QDateTime::currentSecsSinceEpoch(), 500) << "the clock did not shift";
    EXPECT_LT(std::abs(client->link().clockOffsetUs()), 30'000'000);
}

}  // namespace
