// bench_program_calls: the built program's memory around its calls, as two members make them.
// Two instances on displays of their own (test media), paired and verified with the companion,
// ring each other from their chat: a video call with moving pictures both ways, then four more.
// Read from /proc: each program with the processes it started (its helpers), resident and its
// anonymous part (what is the process's own, not the libraries' pages), before the first call,
// every second while in the first, 30 s after it ended, and after the fifth. Prints one
// "figure: value unit" line per figure, the larger of the two programs.
//   bench_program_calls [--short]   --short: one call, and 5 s after it instead of 30
// ZELQO_PROGRAM_DIR=<folder> measures the zelqo and zelqo-local of another build.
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

struct Memory {
    double residentMb = 0;
    double anonymousMb = 0;
};

Memory operator-(const Memory& a, const Memory& b) {
    return {a.residentMb - b.residentMb, a.anonymousMb - b.anonymousMb};
}

Memory maxOf(const Memory& a, const Memory& b) {
    return {std::max(a.residentMb, b.residentMb), std::max(a.anonymousMb, b.anonymousMb)};
}

Memory ownMemory(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    Memory m;
    if (!f.open(QIODevice::ReadOnly)) return m;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const double mb = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble();
        if (line.startsWith("VmRSS:")) m.residentMb = mb / 1024.0;
        if (line.startsWith("RssAnon:")) m.anonymousMb = mb / 1024.0;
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
        sum.anonymousMb += m.anonymousMb;
    }
    return sum;
}

Memory bothMax(const Instance& a, const Instance& b) {
    return maxOf(treeMemory(a.pid()), treeMemory(b.pid()));
}

void figure(const char* name, double value) {
    std::printf("%s: %.1f MB\n", name, value);
    std::fflush(stdout);
}

void note(const char* what, const Instance& a, const Instance& b) {
    const Memory ma = treeMemory(a.pid());
    const Memory mb = treeMemory(b.pid());
    std::fprintf(stderr,
                 "bench_program_calls: %s: alice %.1f MB (anonymous %.1f), bob %.1f MB (%.1f)\n",
                 what, ma.residentMb, ma.anonymousMb, mb.residentMb, mb.anonymousMb);
}

void pause(int ms) {
    waitUntil([] { return false; }, ms);
}

TEST(ProgramCalls, Memory) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString home = root.path() + QStringLiteral("/home");
    QDir().mkpath(home);
    const auto instances =
        startInstances({QStringLiteral("alice"), QStringLiteral("bob")}, home, root.path());
    ASSERT_FALSE(HasFailure());
    const Instance& alice = *instances[0];
    const Instance& bob = *instances[1];
    ASSERT_NO_FATAL_FAILURE(signUp(alice, home, kAlice));
    ASSERT_NO_FATAL_FAILURE(signUp(bob, home, kBob));
    ASSERT_NO_FATAL_FAILURE(openChat(alice, kBob));
    ASSERT_NO_FATAL_FAILURE(openChat(bob, kAlice));
    // What the chats start (their first frames, the backend's first answers) settles first.
    pause(10000);
    note("before the first call", alice, bob);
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
    note("in the first call", alice, bob);
    ASSERT_NO_FATAL_FAILURE(endCall(alice, bob));
    pause(gShort ? 5000 : 30000);
    note("after the first call", alice, bob);

    const Memory afterFirst =
        maxOf(treeMemory(alice.pid()) - aliceBefore, treeMemory(bob.pid()) - bobBefore);
    const int calls = gShort ? 1 : 5;
    for (int call = 1; call < calls; ++call) {
        ASSERT_NO_FATAL_FAILURE(ringAndAnswer(alice, bob));
        pause(3000);
        ASSERT_NO_FATAL_FAILURE(endCall(alice, bob));
        pause(5000);
        note(qPrintable(QStringLiteral("after call %1").arg(call + 1)), alice, bob);
    }
    pause(5000);
    const Memory afterAll =
        maxOf(treeMemory(alice.pid()) - aliceBefore, treeMemory(bob.pid()) - bobBefore);

    figure("program_video_call_in_call_mb", inCall.residentMb);
    figure("program_video_call_in_call_without_helpers_mb", inCallAlone.residentMb);
    figure("program_video_call_after_growth_mb", afterFirst.residentMb);
    figure("program_video_call_after_growth_anonymous_mb", afterFirst.anonymousMb);
    figure("program_calls_growth_mb", afterAll.residentMb);
    figure("program_calls_growth_anonymous_mb", afterAll.anonymousMb);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        gShort = gShort || QByteArray(argv[i]) == QByteArrayLiteral("--short");
    return RUN_ALL_TESTS();
}
