// bench_program_calls: the built program's memory around its calls, as two members make them.
// Two instances on displays of their own (test media), paired and verified with the companion,
// ring each other from their chat: a video call with moving pictures both ways, then four more.
// Read from /proc: each program with the processes it started (its helpers), resident and its
// own part (anonymous and shared memory: what is not the libraries' pages), before the first
// call, every second while in the first, 30 s after it ended, and after the fifth. Prints one
// "figure: value unit" line per figure, the larger of the two programs.
//   bench_program_calls [--short] [--before <folder>]
//     --short: one call, and 5 s after it instead of 30
//     --before: the same calls first with the zelqo, zelqo-server and zelqo-local of another
//               build's folder; each figure is followed by its "<figure>_before" line
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "program/program_driver.h"
#include "program/program_steps.h"

using namespace program;

namespace {

bool gShort = false;
QString gBefore;

struct Memory {
    double residentMb = 0;
    double ownMb = 0;
};

Memory operator-(const Memory& a, const Memory& b) {
    return {a.residentMb - b.residentMb, a.ownMb - b.ownMb};
}

Memory maxOf(const Memory& a, const Memory& b) {
    return {std::max(a.residentMb, b.residentMb), std::max(a.ownMb, b.ownMb)};
}

Memory ownMemory(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    Memory m;
    if (!f.open(QIODevice::ReadOnly)) return m;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const double mb = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble();
        if (line.startsWith("VmRSS:")) m.residentMb = mb / 1024.0;
        if (line.startsWith("RssAnon:") || line.startsWith("RssShmem:")) m.ownMb += mb / 1024.0;
    }
    return m;
}

qint64 parentOf(const QString& pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = f.readAll();
    return line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
}

// The program and every process it started, and theirs.
Memory treeMemory(qint64 root) {
    QList<qint64> tree{root};
    const QStringList all = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (bool grew = true; grew;) {
        grew = false;
        for (const QString& entry : all) {
            bool isPid = false;
            const qint64 pid = entry.toLongLong(&isPid);
            if (isPid && !tree.contains(pid) && tree.contains(parentOf(entry))) {
                tree.append(pid);
                grew = true;
            }
        }
    }
    Memory sum;
    for (const qint64 pid : tree) {
        const Memory m = ownMemory(pid);
        sum.residentMb += m.residentMb;
        sum.ownMb += m.ownMb;
    }
    return sum;
}

Memory bothMax(const Instance& a, const Instance& b) {
    return maxOf(treeMemory(a.pid()), treeMemory(b.pid()));
}

void note(const QString& build, const char* what, const Instance& a, const Instance& b) {
    const Memory ma = treeMemory(a.pid());
    const Memory mb = treeMemory(b.pid());
    std::fprintf(stderr,
                 "bench_program_calls: %s%s: alice %.1f MB (own %.1f), bob %.1f MB (own %.1f)\n",
                 qPrintable(build), what, ma.residentMb, ma.ownMb, mb.residentMb, mb.ownMb);
}

void pause(int ms) {
    waitUntil([] { return false; }, ms);
}

using Figures = QList<std::pair<const char*, double>>;

// The calls, with the programs of the folder given (empty: this build's).
void measure(const QString& folder, Figures* out) {
    if (folder.isEmpty())
        qunsetenv("ZELQO_PROGRAM_DIR");
    else
        qputenv("ZELQO_PROGRAM_DIR", folder.toLocal8Bit());
    const QString build = folder.isEmpty() ? QString() : QStringLiteral("before: ");
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString home = root.path() + QStringLiteral("/home");
    QDir().mkpath(home);
    const auto instances =
        startInstances({QStringLiteral("alice"), QStringLiteral("bob")}, home, root.path());
    ASSERT_FALSE(::testing::Test::HasFailure());
    const Instance& alice = *instances[0];
    const Instance& bob = *instances[1];
    ASSERT_NO_FATAL_FAILURE(signUp(alice, home, kAlice));
    ASSERT_NO_FATAL_FAILURE(signUp(bob, home, kBob));
    ASSERT_NO_FATAL_FAILURE(openChat(alice, kBob));
    ASSERT_NO_FATAL_FAILURE(openChat(bob, kAlice));
    // What the chats start (their first frames, the backend's first answers) settles first.
    pause(10000);
    note(build, "before the first call", alice, bob);
    const Memory aliceBefore = treeMemory(alice.pid());
    const Memory bobBefore = treeMemory(bob.pid());

    ASSERT_NO_FATAL_FAILURE(ringAndAnswer(alice, bob));
    Memory inCall;
    Memory inCallAlone;
    for (int second = 0; second < (gShort ? 5 : 20); ++second) {
        inCall = maxOf(inCall, bothMax(alice, bob));
        inCallAlone = maxOf(inCallAlone, maxOf(ownMemory(alice.pid()), ownMemory(bob.pid())));
        pause(1000);
    }
    note(build, "in the first call", alice, bob);
    ASSERT_NO_FATAL_FAILURE(endCall(alice, bob));
    pause(gShort ? 5000 : 30000);
    note(build, "after the first call", alice, bob);

    const Memory afterFirst =
        maxOf(treeMemory(alice.pid()) - aliceBefore, treeMemory(bob.pid()) - bobBefore);
    const int calls = gShort ? 1 : 5;
    for (int call = 1; call < calls; ++call) {
        ASSERT_NO_FATAL_FAILURE(ringAndAnswer(alice, bob));
        pause(3000);
        ASSERT_NO_FATAL_FAILURE(endCall(alice, bob));
        pause(5000);
        note(build, qPrintable(QStringLiteral("after call %1").arg(call + 1)), alice, bob);
    }
    pause(5000);
    const Memory afterAll =
        maxOf(treeMemory(alice.pid()) - aliceBefore, treeMemory(bob.pid()) - bobBefore);

    *out = {{"program_video_call_in_call_mb", inCall.residentMb},
            {"program_video_call_in_call_without_helpers_mb", inCallAlone.residentMb},
            {"program_video_call_after_growth_mb", afterFirst.residentMb},
            {"program_video_call_after_growth_own_mb", afterFirst.ownMb},
            {"program_calls_growth_mb", afterAll.residentMb},
            {"program_calls_growth_own_mb", afterAll.ownMb}};
}

TEST(ProgramCalls, Memory) {
    Figures before;
    if (!gBefore.isEmpty()) {
        ASSERT_NO_FATAL_FAILURE(measure(gBefore, &before));
    }
    Figures now;
    ASSERT_NO_FATAL_FAILURE(measure(QString(), &now));
    for (qsizetype i = 0; i < now.size(); ++i) {
        std::printf("%s: %.1f MB\n", now[i].first, now[i].second);
        if (i < before.size()) std::printf("%s_before: %.1f MB\n", now[i].first, before[i].second);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == QByteArrayLiteral("--short")) gShort = true;
        if (arg == QByteArrayLiteral("--before") && i + 1 < argc)
            gBefore = QDir(QString::fromLocal8Bit(argv[++i])).absolutePath();
    }
    return RUN_ALL_TESTS();
}
