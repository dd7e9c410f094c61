// The store's figures through the backend's server beside the same figures in the process:
// a batch load, the newest 100 of 10,000 messages, a send until the sender's own listener has
// it (with 80 chats listened and the chats list), another process's send until this one
// sees it, and the server's CPU for a query, for a send and while its clients sit idle. Prints
// one "figure: value unit" line per figure; --short runs small sizes once (CI).
//
//   bench_server [--short]
//   bench_server --peer in_process|server <folder> <chat> <count>   (the other process)
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "backend/remote/remote_backend.h"
#include "backend/wire/server_place.h"
#include "base/clock.h"
#include "base/environment.h"
#include "bench/store/data_set.h"

using namespace backend;

namespace {

// Runs one workload twice, against a backend opened in this process and against a client of the
// server program, and prints the results side by side. measure() holds the workload and takes the
// database as a parameter; for the server it also gets callbacks that read the server's CPU time
// and take the idle figures. Its steps build on one another: the load fills the store, the queries
// read it, and the listeners stay open through the sends, the second process and the idle time.
// That second process is this program started with --peer on the same folder.
struct Sizes {
    int messages = 10000;  // in the first chat
    int sends = 300;
    int peerSends = 100;
    int idleMs = 5000;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// A steady clock, for spans within this process: setting the system's time does not distort them.
double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Wall time, because the peer's stamp is compared with a reading taken in this process, and a
// steady clock promises no common starting point between processes.
qint64 wallUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// There is no time limit, so the condition must be one that the events will bring about.
void pumpUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

template <typename T>
T wait(QCoro::Task<T> task) {
    std::optional<T> out;
    // The coroutine reaches out and task through this closure, so the closure needs a name and has
    // to live until the wait is over; a temporary one would be gone after the first suspension.
    auto run = [&]() -> QCoro::Task<> { out = co_await std::move(task); };
    auto t = run();
    pumpUntil([&] { return out.has_value(); });
    return std::move(*out);
}

// The form for tasks without a result, where a flag takes the place of the optional.
void wait(QCoro::Task<> task) {
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
    };
    auto t = run();
    pumpUntil([&] { return done; });
}

// Runs an event loop instead of blocking the thread, so the client's listeners stay served during
// the pause.
void sleepMs(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

WriteBatch sendBatch(Firestore& db, const bench::Message& m, const Fields& extra = {}) {
    WriteBatch batch = db.batch();
    Fields fields = bench::messageFields(m);
    // insert() replaces a value that is already there, so extra wins over the message's own field
    // of the same name.
    for (auto it = extra.begin(); it != extra.end(); ++it) fields.insert(it.key(), it.value());
    batch.set(db.doc(QStringLiteral("chats/%1/messages/%2").arg(m.chatId, m.id)), fields);
    // The message and the chat's summary go into one batch, so they are committed together. A send
    // therefore touches both the message query and the chats list, which orders by lastMessageAt.
    batch.update(db.doc(QStringLiteral("chats/") + m.chatId),
                 {{QStringLiteral("lastMessageBody"), m.body},
                  {QStringLiteral("lastMessageAt"),
                   Value(Timestamp::fromDateTime(
                       base::DateTime::fromMicrosecondsSinceEpoch(m.createdAtUs)))},
                  {QStringLiteral("lastSenderId"), m.senderId},
                  {QStringLiteral("lastMessageId"), m.id}});
    return batch;
}

// Descending, so the first document of a result is the newest; measure() relies on that to
// recognise its own send.
Query newest100(Firestore& db, const QString& chatId) {
    return db.collection(QStringLiteral("chats/%1/messages").arg(chatId))
        .orderBy(QStringLiteral("createdAt"), true)
        .limit(100);
}

// The other process: sends `count` messages at an uneven pace, each stamped with its time.
int peer(const QString& mode, const QString& folder, const QString& chat, int count) {
    // Declared before the backends and so destroyed after them.
    base::Environment env;
    std::unique_ptr<local::LocalBackend> local;
    std::unique_ptr<remote::RemoteBackend> remote;
    Firestore* db = nullptr;
    // Opens the parent's folder directly, so in this mode two processes work on one store without
    // a server between them.
    if (mode == QLatin1String("in_process")) {
        local = std::make_unique<local::LocalBackend>(folder);
        db = &local->adminFirestore();
    } else {
        remote::ServerLink::Options options;
        options.backendFolder = folder;
        options.companion = true;
        options.serverProgram = QStringLiteral(ZELQO_SERVER_PROGRAM);
        remote = std::make_unique<remote::RemoteBackend>(options);
        // The connection is opened before the first write; the database pointer is taken after
        // that.
        wait(remote->open());
        db = &remote->firestore();
    }
    for (int i = 0; i < count; ++i) {
        // Waits 20 to 59 ms, as bounded(40) gives 0 to 39.
        sleepMs(20 + int(QRandomGenerator::global()->bounded(40)));
        // Stamped after the pause, so the span measured by the parent begins just before the
        // write.
        const qint64 now = wallUs();
        // The "peer" prefix is what the parent's listener looks for; number 7 becomes peer0007.
        // The message is dated 1000 s ahead of the clock because the listener sees only the newest
        // 100 by createdAt, while sentAtUs carries the true time.
        bench::Message m{chat, QStringLiteral("peer%1").arg(i, 4, 10, QLatin1Char('0')),
                         QStringLiteral("user001"), bench::body(i), now + 1000000000};
        wait(sendBatch(*db, m, {{QStringLiteral("sentAtUs"), now}}).commit());
    }
    return 0;
}

// The CPU time all threads of a process have used so far, in microseconds, exact to the
// scheduler's nanoseconds (a process's tick counts are too coarse for one request).
double processCpuUs(qint64 pid) {
    double ns = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task) + QStringLiteral("/schedstat"));
        // The first number in schedstat is the thread's time on a processor in nanoseconds. A
        // thread that has gone since the listing cannot be opened and adds nothing.
        if (stat.open(QIODevice::ReadOnly)) ns += stat.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1000.0;
}

// The CPU seconds a process has used so far.
double processCpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    // The command can itself contain spaces and parentheses, so the line is cut at the last ")"
    // before it is split.
    const QByteArray line = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are 14th and 15th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    // Index 0 is the 3rd field of the file, so the 14th and 15th are at 11 and 12. They count
    // clock ticks: at 100 ticks a second, 250 ticks are 2.5 s.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Returns 0 when the process cannot be read or has no such line.
qint64 residentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // Skips the 6 characters of the label and the padding: "VmRSS:   20480 kB" gives 20480.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

struct Figures {
    double loadDocsPerS = 0;
    double newest100Ms = 0;
    // The server's own CPU for one request, which a busy machine's waits do not blur.
    double newest100ServerCpuUs = 0;
    // Stays 0 for the run in this process, which passes no serverCpuUs; main prints the server's
    // value alone.
    double ownServerCpuUs = 0;
    double ownP50 = 0;
    double ownP99 = 0;
    double crossP50 = 0;
    double crossP99 = 0;
};

Figures measure(Firestore& db, const QString& mode, const QString& folder, const Sizes& sizes,
                const std::function<double()>& serverCpuUs = {},
                const std::function<void()>& whileIdle = {}) {
    Figures out;
    bench::DataSet data = bench::makeDataSet();
    // The first chat's own messages are replaced by exactly sizes.messages new ones, so the size
    // of the queried chat is known. They are appended last, which makes data.messages.back() one
    // of them when the send times are chosen below.
    data.messages.erase(
        std::remove_if(data.messages.begin(), data.messages.end(),
                       [&](const bench::Message& m) { return m.chatId == data.chats.first().id; }),
        data.messages.end());
    data.messages += bench::makeMessages(data.chats.first().id, sizes.messages).messages;

    // The load, in batches of 500.
    const double t0 = nowMs();
    int docs = 0;
    WriteBatch batch = db.batch();
    // Commits a full batch, waits for it and begins a new one, so one commit is under way at a
    // time: 1,250 documents go out as 500, 500 and 250, the last by the line after the loops.
    auto add = [&](const QString& path, const Fields& fields) {
        batch.set(db.doc(path), fields);
        ++docs;
        if (batch.size() >= 500) {
            wait(batch.commit());
            batch = db.batch();
        }
    };
    for (const auto& u : data.users) add(QStringLiteral("users/") + u, {{"displayName", u}});
    for (const auto& c : data.chats) add(QStringLiteral("chats/") + c.id, bench::chatFields(c));
    for (const auto& m : data.messages)
        add(QStringLiteral("chats/%1/messages/%2").arg(m.chatId, m.id), bench::messageFields(m));
    if (batch.size() > 0) wait(batch.commit());
    out.loadDocsPerS = docs / ((nowMs() - t0) / 1000.0);

    // The newest 100 of the first chat's messages.
    const QString first = data.chats.first().id;
    (void)wait(newest100(db, first).get());
    std::vector<double> q;
    // Read after the untimed query above, so the cost of a first run is in neither the times nor
    // the CPU figure.
    const double queriesCpu0 = serverCpuUs ? serverCpuUs() : 0;
    for (int i = 0; i < 50; ++i) {
        const double s = nowMs();
        const QuerySnapshot snap = wait(newest100(db, first).get());
        // A wrong count is reported, but the sample is kept.
        if (snap.size() != 100)
            std::fprintf(stderr, "%s: newest 100 gave %d\n", qPrintable(mode), int(snap.size()));
        q.push_back(nowMs() - s);
    }
    out.newest100Ms = percentile(q, 0.5);
    // Divided by the 50 rounds of the loop above; change the two together.
    if (serverCpuUs) out.newest100ServerCpuUs = (serverCpuUs() - queriesCpu0) / 50;

    // 80 chats listened and the chats list; sends into the first chat until its own listener
    // has each one.
    struct Open {
        base::Subscription sub;
        bool first = false;
        QString newest;
    };
    std::vector<std::unique_ptr<Open>> opens;
    for (const auto& c : data.chats) {
        auto o = std::make_unique<Open>();
        // The listener keeps this raw pointer, so an Open must not move. It lives on the heap, and
        // a growing vector moves just the unique_ptr.
        Open* p = o.get();
        o->sub = newest100(db, c.id).listen([p](const QuerySnapshot& s) {
            p->first = true;
            p->newest = s.empty() ? QString() : s.docs().first().id();
        });
        opens.push_back(std::move(o));
    }
    auto chats = std::make_unique<Open>();
    Open* chatsPtr = chats.get();
    chats->sub = db.collection(QStringLiteral("chats"))
                     .whereArrayContains(QStringLiteral("memberIds"), data.users.first())
                     .orderBy(QStringLiteral("lastMessageAt"), true)
                     .limit(80)
                     .listen([chatsPtr](const QuerySnapshot&) { chatsPtr->first = true; });
    // The first snapshots of all 81 listeners are awaited when there are 80 chats, so that their
    // initial work does not run into the timed sends.
    pumpUntil([&] {
        return chatsPtr->first &&
               std::all_of(opens.begin(), opens.end(), [](const auto& o) { return o->first; });
    });
    std::vector<double> own;
    // Starts 2000 s after the last loaded message and grows by 1 µs per send, so a send sorts
    // above the one before it and comes first in the listener's descending result.
    qint64 at = data.messages.back().createdAtUs + 2000000000;
    const double sendsCpu0 = serverCpuUs ? serverCpuUs() : 0;
    for (int i = 0; i < sizes.sends; ++i) {
        bench::Message m{first, QStringLiteral("send%1").arg(i), data.users.first(), bench::body(i),
                         ++at};
        const double s = nowMs();
        wait(sendBatch(db, m).commit());
        // opens follows the order of data.chats, so its front is the listener of the chat written
        // to. The sample covers the commit and the arrival of the snapshot, in whichever order
        // they come.
        pumpUntil([&] { return opens.front()->newest == m.id; });
        own.push_back(nowMs() - s);
    }
    if (serverCpuUs) out.ownServerCpuUs = (serverCpuUs() - sendsCpu0) / sizes.sends;
    out.ownP50 = percentile(own, 0.5);
    out.ownP99 = percentile(own, 0.99);

    // Another process sends into the first chat; this one sees each message.
    std::vector<double> cross;
    // A snapshot carries the whole newest 100, so a message comes back in later snapshots; the set
    // counts it at first sight only.
    QSet<QString> seen;
    base::Subscription crossSub = newest100(db, first).listen([&](const QuerySnapshot& s) {
        // Taken once on entry, so reading the documents does not lengthen the spans of the later
        // ones.
        const qint64 now = wallUs();
        for (const DocumentSnapshot& d : s.docs()) {
            if (!d.id().startsWith(QLatin1String("peer")) || seen.contains(d.id())) continue;
            seen.insert(d.id());
            cross.push_back(double(now - d.get(QStringLiteral("sentAtUs")).toInteger()) / 1000.0);
        }
    });
    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this same program; the order of the arguments is the one main reads as args[1] to
    // args[4].
    other.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--peer"), mode, folder, first, QString::number(sizes.peerSends)});
    // The peer can exit before its last messages have been seen here, so both conditions are
    // needed. An exit code other than 0 ends the wait as well, as the missing messages would not
    // come.
    pumpUntil([&] {
        return other.state() == QProcess::NotRunning &&
               (int(cross.size()) >= sizes.peerSends || other.exitCode() != 0);
    });
    if (other.exitCode() != 0) std::fprintf(stderr, "%s: the peer failed\n", qPrintable(mode));
    out.crossP50 = percentile(cross, 0.5);
    out.crossP99 = percentile(cross, 0.99);
    // With everything still listened, the clients idle.
    if (whileIdle) whileIdle();
    return out;
}

// The goal applies to the server's value, so it is printed on that line alone.
void row(const char* name, double inProcess, double server, const char* unit,
         const char* goal = nullptr) {
    std::printf("%s_in_process: %.3f %s\n", name, inProcess, unit);
    if (goal)
        std::printf("%s_server: %.3f %s (goal %s)\n", name, server, unit, goal);
    else
        std::printf("%s_server: %.3f %s\n", name, server, unit);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Handled before anything is measured, since the child process has to send its messages and
    // leave.
    if (args.size() == 5 && args[0] == QLatin1String("--peer"))
        return peer(args[1], args[2], args[3], args[4].toInt());
    Sizes sizes;
    if (args == QStringList{QStringLiteral("--short")}) {
        // In the order of the fields: 1,000 messages, 20 own sends, 10 peer sends and 500 ms idle.
        sizes = {1000, 20, 10, 500};
    } else if (!args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_server [--short]\n");
        return 2;
    }

    Figures local;
    {
        // The block ends the first run completely: the backend is closed and its folder removed
        // before the server's run begins.
        base::Environment env;
        QTemporaryDir dir;
        local::LocalBackend backend(dir.path());
        local = measure(backend.adminFirestore(), QStringLiteral("in_process"), dir.path(), sizes);
    }
    Figures server;
    double idleCpuPercent = 0;
    qint64 serverRssKb = 0;
    {
        base::Environment env;
        QTemporaryDir dir;
        remote::ServerLink::Options options;
        options.backendFolder = dir.path();
        options.companion = true;
        options.serverProgram = QStringLiteral(ZELQO_SERVER_PROGRAM);
        remote::RemoteBackend client(options);
        wait(client.open());
        // Read after open(), because the folder is new and holds no server's state before that.
        // The pid leads to the server's CPU time and memory under /proc.
        const qint64 pid =
            wire::ServerPlace(dir.path()).readState().value_or(wire::ServerPlace::State{}).pid;
        const auto cpu = [pid] { return processCpuUs(pid); };
        server = measure(client.firestore(), QStringLiteral("server"), dir.path(), sizes, cpu, [&] {
            sleepMs(500);  // the last sends' follow-up work
            const double cpu0 = processCpuSeconds(pid);
            const double wall0 = nowMs();
            sleepMs(sizes.idleMs);
            // Percent of one processor: 5 ms of CPU in 5 s is 0.1. The wall time is measured
            // because the sleep can last longer than asked.
            idleCpuPercent = 100.0 * (processCpuSeconds(pid) - cpu0) / ((nowMs() - wall0) / 1000.0);
            serverRssKb = residentKb(pid);
        });
    }
    row("batch_load_docs_per_s", local.loadDocsPerS, server.loadDocsPerS, "docs/s", ">= 10000");
    // The names stay the same with --short, though the chat then holds 1,000 messages.
    row("newest100_of_10k_ms", local.newest100Ms, server.newest100Ms, "ms", "<= 1");
    std::printf("newest100_server_cpu_us: %.1f us\n", server.newest100ServerCpuUs);
    row("own_listener_80_listeners_p50_ms", local.ownP50, server.ownP50, "ms", "<= 0.5");
    row("own_listener_80_listeners_p99_ms", local.ownP99, server.ownP99, "ms");
    std::printf("own_send_server_cpu_us: %.1f us\n", server.ownServerCpuUs);
    row("other_process_sees_write_p50_ms", local.crossP50, server.crossP50, "ms");
    row("other_process_sees_write_p99_ms", local.crossP99, server.crossP99, "ms", "<= 15");
    std::printf("server_idle_cpu_percent: %.3f %% (goal < 0.1)\n", idleCpuPercent);
    std::printf("server_rss_mb: %.1f MB\n", double(serverRssKb) / 1024.0);
    return 0;
}
