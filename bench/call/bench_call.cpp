// bench_call: a meeting between two participants in two processes on this machine, through the
// embedded backend and media server on loopback. Each publishes a 640x360 30 fps test pattern
// and a tone; after both see each other, media and 200 stamped data messages are measured for
// kWindow, then the host records kRecording and stops (until the recording is saved), then
// removes the other participant (until that one's video stops arriving). Prints one
// "figure: value unit" line per figure; the argument "tiles" runs only the gallery's painting,
// for profiling.
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "backend/local/local_functions.h"
#include "backend/local/room_warden.h"
#include "base/async.h"
#include "base/environment.h"
#include "base/errors.h"
#include "media_room/call_token.h"
#include "media_room/media_server.h"
#include "media_room/service/embedded_rooms.h"
#include "room_tiles.h"

namespace {

constexpr int kWindowMs = 10000;
constexpr int kRecordingMs = 30000;
constexpr int kPings = 200;
constexpr int kTimeoutMs = 60000;

void figure(const char* name, double value, const char* unit) {
    std::printf("%s: %.2f %s\n", name, value, unit);
}

[[noreturn]] void die(const QString& why) {
    std::fprintf(stderr, "bench_call: %s\n", qPrintable(why));
    std::exit(1);
}

template <typename T>
T run(QCoro::Task<T> task) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto body = [](QCoro::Task<T> t, std::optional<T>* v, std::exception_ptr* e,
                   bool* d) -> QCoro::Task<> {
        try {
            v->emplace(co_await t);
        } catch (...) {
            *e = std::current_exception();
        }
        *d = true;
    };
    auto keep = body(std::move(task), &value, &error, &done);
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (error) die(base::errorText(error));
    return std::move(*value);
}

void runVoid(QCoro::Task<> task) {
    run([](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await t;
        co_return true;
    }(std::move(task)));
}

class Peer final {
public:
    Peer(const QString& url, const QString& token, const QString& pattern, const QString& tone,
         const QByteArray& key) {
        process_.setProgram(QString::fromUtf8(ZELQO_ROOM_PEER));
        // A removed participant stays as a modified client would: what stops is the server's.
        process_.setArguments({"--url", url, "--token", token, "--pattern", pattern, "--tone", tone,
                               "--mic", "--camera", "--identity-key",
                               QString::fromLatin1(key.toBase64()), "--ignore-removal"});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Read as it comes: each line keeps the time it arrived.
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_,
                         [this] { read(); });
        process_.start();
        if (!process_.waitForStarted(10000)) die("the room peer did not start");
    }
    ~Peer() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.write("leave\n");
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    void read() {
        while (process_.canReadLine()) {
            lines_.append(QString::fromUtf8(process_.readLine()).trimmed());
            readAt_.append(clock_.elapsed());
        }
    }
    // When (ms on this peer's clock) the received frames reached the count they have now.
    [[nodiscard]] qint64 lastFrameAt() {
        read();
        qint64 last = -1;
        qint64 at = -1;
        for (qsizetype i = 0; i < lines_.size(); ++i) {
            if (!lines_[i].startsWith("stats ")) continue;
            const qint64 frames = lines_[i].split(' ').value(2).section('=', 1).toLongLong();
            if (frames != last) at = readAt_[i];
            last = frames;
        }
        return at;
    }
    [[nodiscard]] qint64 now() const { return clock_.elapsed(); }
    [[nodiscard]] QStringList starting(const QString& prefix) {
        read();
        QStringList out;
        for (const QString& l : lines_) {
            if (l.startsWith(prefix)) out.append(l);
        }
        return out;
    }
    // Frames and audio received so far, from its latest stats line.
    [[nodiscard]] std::pair<qint64, qint64> stats() {
        const QStringList s = starting("stats ");
        if (s.isEmpty()) return {0, 0};
        const QStringList parts = s.last().split(' ');
        return {parts.value(2).section('=', 1).toLongLong(),
                parts.value(3).section('=', 1).toLongLong()};
    }
    void command(const QByteArray& line) { process_.write(line + "\n"); }
    [[nodiscard]] qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
    QStringList lines_;
    QList<qint64> readAt_;
    QElapsedTimer clock_ = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
};

// The embedded backend of the benchmark's meeting, acting on its media server.
struct Meeting {
    explicit Meeting(media_room::MediaServer& server, const QString& serverFolder)
        : backend(folder.path(), backend::local::LocalBackend::Options{}),
          rooms(std::make_shared<media_room::EmbeddedRooms>(
              std::shared_ptr<media_room::MediaServer>(&server, [](media_room::MediaServer*) {}),
              serverFolder, signer, saved.path())),
          warden(std::make_shared<backend::local::RoomWarden>(backend.sharedEngine(), rooms)) {
        warden->registerFunctions(backend.localFunctions());
        warden->start();
        const backend::Fields meeting{{"hostId", "alice"},
                                      {"title", "Bench"},
                                      {"memberIds", backend::Array{"alice", "bob"}},
                                      {"status", "live"},
                                      {"recordingStatus", "none"}};
        runVoid(backend.adminFirestore().doc("meetings/bench-room").set(meeting));
    }
    backend::Fields call(const QString& uid, const QString& name, const backend::Fields& args) {
        backend::local::Identity who;
        who.uid = uid;
        return run(backend.localFunctions().callAs(who, name, args));
    }
    QString recordingStatus() {
        return run(backend.adminFirestore().doc("meetings/bench-room").get())
            .get("recordingStatus")
            .toString();
    }

    QTemporaryDir folder;
    QTemporaryDir saved;
    media_room::RoomIdentitySigner signer = media_room::RoomIdentitySigner::generate();
    backend::local::LocalBackend backend;
    std::shared_ptr<media_room::EmbeddedRooms> rooms;
    std::shared_ptr<backend::local::RoomWarden> warden;
};

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// User plus system time of a process, in clock ticks.
qint64 cpuTicks(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = f.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

double rssMb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto tileFigures = [] {
        const TileFigures tiles = nineTilesFrames();
        figure("room_9_tiles_frame_p99_ms", tiles.p99Ms, "ms");
        figure("room_9_tiles_frame_p50_ms", tiles.p50Ms, "ms");
        figure("room_9_tiles_frame_cpu_p99_ms", tiles.cpuP99Ms, "ms");
    };
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("tiles")) {
        tileFigures();
        return 0;
    }
    base::Environment env;
    base::Environment::Scope scope(env);
    QTemporaryDir folder;
    media_room::MediaServer server(folder.path() + "/media");
    runVoid(server.attachOrStart());
    Meeting meeting(server, folder.path() + "/media");
    const auto tokenOf = [&](const QString& uid) {
        return meeting.call(uid, "getCallToken", {{"roomName", "bench-room"}})
            .value("token")
            .toString();
    };
    const QByteArray key = meeting.signer.publicKey();

    Peer alice(server.access().url, tokenOf("alice"), "smpte", "440", key);
    if (!waitFor([&] { return !alice.starting("published camera").isEmpty(); }, kTimeoutMs))
        die("alice did not publish");
    Peer bob(server.access().url, tokenOf("bob"), "ball", "660", key);
    if (!waitFor(
            [&] {
                return !bob.starting("first_video").isEmpty() &&
                       !alice.starting("first_video").isEmpty();
            },
            kTimeoutMs)) {
        die("the participants did not see each other");
    }
    const double joinToVideo = bob.starting("first_video").first().split(' ').value(2).toDouble();
    if (qEnvironmentVariableIsSet("BENCH_CALL_VERBOSE")) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(bob.starting("connected").join(' ')),
                     qPrintable(bob.starting("joined").join(' ')));
    }

    // Measure a steady window.
    waitFor([] { return false; }, 1000);
    const auto [framesA0, audioA0] = alice.stats();
    const auto [framesB0, audioB0] = bob.stats();
    const qint64 cpuA0 = cpuTicks(alice.pid());
    const qint64 cpuB0 = cpuTicks(bob.pid());
    QElapsedTimer window;
    window.start();
    alice.command("ping " + QByteArray::number(kPings));
    waitFor([] { return false; }, kWindowMs);
    const double seconds = window.elapsed() / 1000.0;
    const auto [framesA1, audioA1] = alice.stats();
    const auto [framesB1, audioB1] = bob.stats();
    const double cpuPercent = 100.0 *
                              double(cpuTicks(alice.pid()) - cpuA0 + cpuTicks(bob.pid()) - cpuB0) /
                              double(sysconf(_SC_CLK_TCK)) / seconds / 2;
    const double rss = std::max(rssMb(alice.pid()), rssMb(bob.pid()));
    // The stats lines come every 250 ms: the window's edges are that precise.
    const double fps = std::min(framesA1 - framesA0, framesB1 - framesB0) / seconds;
    const double audioRatio = std::min(audioA1 - audioA0, audioB1 - audioB0) / (seconds * 1000.0);

    waitFor([&] { return bob.starting("latency_us").size() >= kPings; }, kTimeoutMs);
    QList<double> latencies;
    for (const QString& l : bob.starting("latency_us"))
        latencies.append(l.section(' ', 1).toDouble() / 1000.0);
    std::sort(latencies.begin(), latencies.end());
    const double p99 =
        latencies.isEmpty()
            ? -1
            : latencies[std::min<qsizetype>(latencies.size() - 1, latencies.size() * 99 / 100)];

    // A recording of both, saved as one file.
    meeting.call("alice", "startRecording", {{"meetingId", "bench-room"}});
    waitFor([] { return false; }, kRecordingMs);
    QElapsedTimer saving;
    saving.start();
    meeting.call("alice", "stopRecording", {{"meetingId", "bench-room"}});
    if (!waitFor([&] { return meeting.recordingStatus() != "processing"; }, 5 * kTimeoutMs))
        die("the recording was not saved");
    const double savedAfterStop = saving.elapsed();
    if (meeting.recordingStatus() != "none") die("the recording was not saved");

    // Bob removed: how long until his video stops arriving.
    waitFor([] { return false; }, 1000);
    const qint64 removedAt = bob.now();
    meeting.call("alice", "removeParticipant",
                 {{"meetingId", "bench-room"}, {"targetIdentity", "bob"}});
    waitFor([] { return false; }, 3000);
    const double removeToStop = double(bob.lastFrameAt() - removedAt);

    figure("join_to_first_remote_video_ms", joinToVideo, "ms");
    figure("remote_video_fps", fps, "fps");
    figure("remote_audio_received_ratio", std::min(audioRatio, 1.0), "ratio");
    figure("data_message_p99_ms", p99, "ms");
    figure("data_messages_received", latencies.size(), "of 200");
    figure("call_cpu_percent_per_client", cpuPercent, "%");
    figure("rss_in_call_mb", rss, "MB");
    figure("recording_saved_after_stop_ms", savedAfterStop, "ms");
    figure("remove_to_media_stop_ms", removeToStop, "ms");
    tileFigures();
    return 0;
}
