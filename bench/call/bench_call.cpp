// bench_call: a meeting between two participants in two processes on this machine, through the
// embedded backend and media server on loopback. Each publishes a 640x360 30 fps test pattern
// and a tone; after both see each other, media and 200 stamped data messages are measured for
// kWindow, then the host records kRecording and stops (until the recording is saved), then
// removes the other participant (until that one's video stops arriving). Then a room of 16 (15
// peers and a 16th whose join, frame rates, processor and memory are measured), the echo
// canceller's attenuation of a talking far end heard by a microphone, the time to restore a
// connection whose media stopped, and the program's memory after five calls (in a process of
// their own). Prints one "figure: value unit" line per figure; the argument "tiles" runs only
// the gallery's painting, for profiling; "room" only the room figures, "sound" those after the
// room of 16, "calls" only the five calls, "watch" only what the watch on a room of 16 and of
// 250 asks of the server's administration.
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "backend/firestore.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "backend/local/local_functions.h"
#include "backend/local/room_warden.h"
#include "base/async.h"
#include "base/environment.h"
#include "base/errors.h"
#include "base/random.h"
#include "features/room/call_room_factory.h"
#include "media_room/call_token.h"
#include "media_room/janus_room.h"
#include "media_room/janus_session.h"
#include "media_room/media_server.h"
#include "media_room/room_admin.h"
#include "media_room/room_watch.h"
#include "media_room/server_admin.h"
#include "media_room/service/embedded_rooms.h"
#include "media_room/service/server_watch.h"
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

// Each participant plays what it hears as the program does, but for an echo path, whose
// playback is the test microphone's input.
QStringList playback(const QStringList& extra) {
    return extra.contains(QStringLiteral("--echo")) ? QStringList{} : QStringList{"--play"};
}

class Peer final {
public:
    Peer(const QString& url, const QString& token, const QString& pattern, const QString& tone,
         const QStringList& extra = {"--mic", "--camera"}) {
        process_.setProgram(QString::fromUtf8(ZELQO_ROOM_PEER));
        process_.setArguments(
            QStringList{"--url", url, "--token", token, "--pattern", pattern, "--tone", tone} +
            extra + playback(extra));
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
    // Each remote participant's frames in its latest stats line, and when that line came.
    struct Count {
        qint64 frames = 0;
        qint64 at = 0;
    };
    [[nodiscard]] QHash<QString, Count> framesByPeer() {
        read();
        QHash<QString, Count> out;
        for (qsizetype i = 0; i < lines_.size(); ++i) {
            if (!lines_[i].startsWith("stats ")) continue;
            const QStringList parts = lines_[i].split(' ');
            out.insert(parts.value(1), {parts.value(2).section('=', 1).toLongLong(), readAt_[i]});
        }
        return out;
    }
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

// The embedded backend of the benchmark's meeting, acting on its media server, and the watch
// on its room as the server's gate keeps it.
struct Meeting {
    Meeting(media_room::MediaServer& server, const QString& serverFolder,
            media_room::RoomIdentitySigner key)
        : signer(std::move(key)),
          backend(folder.path(), backend::local::LocalBackend::Options{}),
          rooms(std::make_shared<media_room::EmbeddedRooms>(
              std::shared_ptr<media_room::MediaServer>(&server, [](media_room::MediaServer*) {}),
              serverFolder, signer, saved.path())),
          warden(std::make_shared<backend::local::RoomWarden>(backend.sharedEngine(), rooms)),
          watch(backend.sharedEngine(),
                std::shared_ptr<media_room::MediaServer>(&server, [](media_room::MediaServer*) {}),
                serverFolder, signer) {
        warden->installOn(backend.localFunctions());
        warden->start();
        watch.start();
        const backend::Fields meeting{{"hostId", "alice"},
                                      {"title", "Bench"},
                                      {"memberIds", backend::Array{"alice", "bob"}},
                                      {"status", "live"},
                                      {"recordingStatus", "none"}};
        runVoid(backend.adminFirestore().doc("meetings/bench-room").set(meeting));
        for (const char* uid : {"alice", "bob"})
            runVoid(backend.adminFirestore()
                        .doc(QStringLiteral("users/") + uid)
                        .set({{"verified", true}}));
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
    media_room::RoomIdentitySigner signer;
    backend::local::LocalBackend backend;
    std::shared_ptr<media_room::EmbeddedRooms> rooms;
    std::shared_ptr<backend::local::RoomWarden> warden;
    media_room::ServerWatch watch;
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

double selfRssMb() {
    return rssMb(QCoreApplication::applicationPid());
}

QString admitOne(media_room::RoomAdmin& admin, const QString& room, const QString& who) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const media_room::RoomIdentity identity{
        who, who,      QStringLiteral("participant"), room, "feed-" + base::randomId(10),
        now, now + 600};
    return run(admin.admit(media_room::RoomGrant{QStringLiteral("bench-secret"), identity})).token;
}

void roomFigures(media_room::MediaServer& server, const media_room::RoomIdentitySigner& signer,
                 bool sixteen) {
    media_room::RoomAdmin admin(server.access(), signer);
    const QString url = server.access().url;
    if (sixteen) {
        // Fifteen in the room, then the sixteenth.
        std::vector<std::unique_ptr<Peer>> peers;
        for (int i = 0; i < 15; ++i) {
            peers.emplace_back(new Peer(url, admitOne(admin, "room-16", QString("p%1").arg(i)),
                                        i % 2 ? "ball" : "smpte", QString::number(300 + 20 * i)));
        }
        if (!waitFor(
                [&] {
                    for (auto& p : peers) {
                        if (p->starting("published camera").isEmpty()) return false;
                    }
                    return true;
                },
                kTimeoutMs * 4))
            die("the fifteen did not publish");
        Peer last(url, admitOne(admin, "room-16", "p15"), "snow", "900");
        if (!waitFor([&] { return last.starting("first_video").size() >= 15; }, kTimeoutMs * 2)) {
            std::fprintf(stderr, "bench_call: the sixteenth saw %d of the fifteen\n",
                         int(last.starting("first_video").size()));
        }
        double joinLast = 0;
        for (const QString& l : last.starting("first_video"))
            joinLast = std::max(joinLast, l.section(' ', 2, 2).toDouble());
        if (qEnvironmentVariableIsSet("BENCH_CALL_VERBOSE")) {
            // The sixteenth's own account of its join, in the order it came.
            for (const char* prefix : {"connected", "published", "joined", "first_video", "error"})
                std::fprintf(stderr, "bench_call: %s\n",
                             qPrintable(last.starting(prefix).join(' ')));
        }
        waitFor([] { return false; }, 2000);
        const QHash<QString, Peer::Count> frames0 = last.framesByPeer();
        const qint64 cpu0 = cpuTicks(last.pid());
        QElapsedTimer window;
        window.start();
        // Ten seconds: a count read every 250 ms is a frame early or late at either end, which
        // over five seconds moved a 15 fps stream between 14.8 and 15.2.
        waitFor([] { return false; }, 10000);
        const double seconds = window.elapsed() / 1000.0;
        const QHash<QString, Peer::Count> frames1 = last.framesByPeer();
        const double cpu =
            100.0 * double(cpuTicks(last.pid()) - cpu0) / double(sysconf(_SC_CLK_TCK)) / seconds;
        // Over the time between the stats lines counted, not the window's: they come every
        // 250 ms, which at the window's edges would be a frame rate off by up to 2.5 %.
        double fpsMin = 1e9;
        for (auto it = frames1.cbegin(); it != frames1.cend(); ++it) {
            const Peer::Count start = frames0.value(it.key());
            const qint64 ms = it->at - start.at;
            fpsMin = std::min(
                fpsMin, ms > 0 ? 1000.0 * double(it->frames - start.frames) / double(ms) : 0.0);
        }
        if (frames1.size() < 15) fpsMin = 0;
        figure("room_16_join_last_ms", joinLast, "ms");
        figure("room_16_remote_fps_min", fpsMin, "fps");
        figure("room_16_cpu_percent_per_client", cpu, "%");
        figure("room_16_rss_mb", rssMb(last.pid()), "MB");
    }
    {
        // A far end that talks (a tone in spurts with pauses, as speech comes), and a
        // microphone that hears the loudspeaker play it. The enhancement is taken over the
        // readings that carry echo, as the energy the canceller took out of them.
        const auto enhancement = [&](const QString& room, const QStringList& farArgs) {
            Peer far(url, admitOne(admin, room, "far"), "smpte", "440", farArgs);
            Peer near(url, admitOne(admin, room, "near"), "smpte", "0", {"--mic", "--echo"});
            waitFor([] { return false; }, 10000);
            double raw = 0;
            double sent = 0;
            const QStringList levels = near.starting("mic raw=");
            for (qsizetype i = std::max<qsizetype>(0, levels.size() - 24); i < levels.size(); ++i) {
                const double rawDb = levels[i].section("raw=", 1).section(' ', 0, 0).toDouble();
                if (rawDb < -50) continue;  // a pause
                raw += std::pow(10.0, rawDb / 10);
                sent += std::pow(10.0, levels[i].section("sent=", 1).toDouble() / 10);
            }
            return raw > 0 && sent > 0 ? 10 * std::log10(raw / sent) : -1.0;
        };
        const double erle = enhancement("room-echo", {"--mic", "--spurts"});
        // For comparison: a tone that never pauses, which the canceller's noise estimate takes
        // for the room's background and fills in with comfort noise.
        std::fprintf(stderr, "bench_call: echo enhancement for a tone that never pauses: %.1f dB\n",
                     enhancement("room-echo-steady", {"--mic"}));
        figure("echo_return_loss_enhancement_db", erle, "dB");
    }
    {
        Peer a(url, admitOne(admin, "room-drop", "a"), "smpte", "440");
        Peer b(url, admitOne(admin, "room-drop", "b"), "ball", "660");
        if (!waitFor([&] { return !b.starting("first_video").isEmpty(); }, kTimeoutMs))
            die("the two did not see each other");
        waitFor([] { return false; }, 1000);
        QElapsedTimer drop;
        drop.start();
        b.command("cut sub");
        if (!waitFor([&] { return !b.starting("reconnected").isEmpty(); }, kTimeoutMs))
            die("the connection was not restored");
        figure("reconnect_after_drop_ms", double(drop.elapsed()), "ms");
    }
    {
        // The five calls run in a process of their own: what this one did before them (the
        // recording's mixing, the tiles, the codecs it loaded) is not theirs to count.
        std::fflush(stdout);
        QProcess calls;
        calls.setProcessChannelMode(QProcess::ForwardedChannels);
        calls.start(QCoreApplication::applicationFilePath(), {QStringLiteral("calls")});
        if (!calls.waitForFinished(kTimeoutMs * 10) || calls.exitCode() != 0)
            die("the five calls did not finish");
    }
}

// Five calls, the first media of this process, as the program makes them.
void callFigures(media_room::MediaServer& server, const media_room::RoomIdentitySigner& signer) {
    media_room::RoomAdmin admin(server.access(), signer);
    const QString url = server.access().url;
    const double before = selfRssMb();
    for (int call = 0; call < 5; ++call) {
        // The program's own room, its sound output on.
        const media_room::JanusRoom::Options o = CallRoomFactory::programOptions(true);
        auto room = std::make_unique<media_room::JanusRoom>(o);
        const QString name = QString("room-rss-%1").arg(call);
        runVoid(room->connectToRoom(url, admitOne(admin, name, "me")));
        runVoid(room->setMicrophoneEnabled(true));
        runVoid(room->setCameraEnabled(true));
        Peer other(url, admitOne(admin, name, "other"), "ball", "660");
        // Only a call that joined and showed the other's picture counts.
        if (!waitFor(
                [&] {
                    const auto remotes = room->remoteParticipants();
                    for (const auto& p : remotes) {
                        for (const auto& t : p.tracks) {
                            if (t.subscribed && t.source == media_room::TrackSource::Camera)
                                return true;
                        }
                    }
                    return false;
                },
                kTimeoutMs))
            die("a call of the five showed no picture of the other");
        waitFor([] { return false; }, 1000);
        runVoid(room->disconnectFromRoom());
        room.reset();
        waitFor([] { return false; }, 300);
        std::fprintf(stderr, "bench_call: rss after call %d: %.1f MB (%.1f before the first)\n",
                     call + 1, selfRssMb(), before);
    }
    waitFor([] { return false; }, 1000);
    figure("rss_after_call_growth_mb", selfRssMb() - before, "MB");
}

// One silent participant of the watch figures: a session of their own through the gate, opened
// with their token, and two handles in the room, as the program's client keeps a publishing and
// a receiving one.
struct SilentMember {
    std::unique_ptr<media_room::JanusSession> session =
        std::make_unique<media_room::JanusSession>();
    media_room::RoomPass pass;
    QString admission;
};

QJsonObject joinAs(const QString& room) {
    return QJsonObject{{"request", "join"}, {"ptype", "publisher"}, {"room", room}};
}

SilentMember silentMember(media_room::MediaServer& server,
                          const media_room::RoomIdentitySigner& signer, const QString& room,
                          int n) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const media_room::RoomGrant grant{
        "room-secret-" + room,
        media_room::RoomIdentity{QString("member-%1").arg(n), QString("Dr %1").arg(n), "attendee",
                                 room, "feed-" + base::randomId(10), now, now + 3600}};
    SilentMember m;
    m.pass = run(media_room::RoomAdmin(server.access(), signer).admit(grant));
    m.admission = grant.identity.feed;
    return m;
}

// The member, admitted, joins the room.
void joinSilently(media_room::MediaServer& server, SilentMember& m, const QString& room) {
    runVoid(m.session->open(QUrl(server.access().url), m.pass.token));
    for (int n = 0; n < 2; ++n) {
        const qint64 handle = run(m.session->attach());
        (void)run(m.session->message(handle, joinAs(room)));
    }
}

// The requests a check of the room cost that asked every session and every handle of the
// server, as the watch's check did before it kept what it learnt.
qint64 fullListingRequests(const media_room::MediaServerAccess& access) {
    media_room::ServerAdmin admin;
    runVoid(admin.open(QUrl(access.adminUrl), access.adminSecret));
    qint64 requests = 1;
    for (const qint64 session : run(admin.sessions()))
        requests += 1 + run(admin.handlesOf(session)).size();
    return requests;
}

// What the watch on a room of `size` asks of the server's administration: its first check, a
// check where nothing changed, one newcomer's join, a new feed in a member's own session, and
// a change of policy.
void watchFigures(media_room::MediaServer& server, const media_room::RoomIdentitySigner& signer,
                  int size) {
    const QString room = QString("bench-watch-%1").arg(size);
    std::vector<SilentMember> members;
    members.reserve(size_t(size) + 1);
    for (int n = 0; n < size; ++n) {
        members.push_back(silentMember(server, signer, room, n));
        joinSilently(server, members.back(), room);
    }
    const auto admitted = [&members] {
        QList<media_room::RoomWatch::Admitted> out;
        for (const SilentMember& m : members) out.append({m.admission, {m.pass.serverToken}});
        return out;
    };
    media_room::RoomWatch watch(
        server.access(), room, "room-secret-" + room, [](const QString&) { return true; }, {},
        admitted);
    int swept = 0;
    qint64 first = -1;
    QObject::connect(&watch, &media_room::RoomWatch::swept, &watch, [&] {
        ++swept;
        if (first < 0) first = watch.adminRequests();
    });
    runVoid(watch.start());
    // One check after `change`, and what it cost.
    const auto checkAfter = [&](const std::function<void()>& change) {
        if (!waitFor([&] { return swept > 0; }, kTimeoutMs)) die("the watch did not check");
        swept = 0;
        const qint64 before = watch.adminRequests();
        change();
        if (!waitFor([&] { return swept > 0; }, kTimeoutMs)) die("the watch did not check");
        return double(watch.adminRequests() - before);
    };
    if (!waitFor([&] { return swept > 0; }, kTimeoutMs)) die("the watch did not check");
    const QByteArray prefix = "room_" + QByteArray::number(size) + "_watch_";
    figure((prefix + "full_listing_requests").constData(),
           double(fullListingRequests(server.access())), "requests");
    figure((prefix + "first_check_requests").constData(), double(first), "requests");
    figure((prefix + "periodic_check_requests").constData(), checkAfter([&] { watch.sweep(); }),
           "requests");
    figure((prefix + "join_check_requests").constData(), checkAfter([&] {
               members.push_back(silentMember(server, signer, room, size));
               joinSilently(server, members.back(), room);
           }),
           "requests");
    figure((prefix + "new_feed_check_requests").constData(), checkAfter([&] {
               SilentMember& m = members.front();
               const qint64 handle = run(m.session->attach());
               (void)run(m.session->message(handle, joinAs(room)));
           }),
           "requests");
    if (watch.sessionsEnded() != 0) die("the watch ended an honest session");
    figure((prefix + "policy_change_requests").constData(), checkAfter([&] { watch.recheck(); }),
           "requests");
    // The last one's admission goes (expired): every session is listed again, and their session
    // ends (a moment later).
    figure((prefix + "admission_gone_check_requests").constData(), checkAfter([&] {
               members.back().admission = "gone-" + members.back().admission;
               members.back().pass.serverToken.clear();
               watch.recheck();
           }),
           "requests");
    if (!waitFor([&] { return watch.sessionsEnded() == 1; }, kTimeoutMs))
        die("the session of an admission gone stayed");
    for (SilentMember& m : members) m.session->close();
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
    media_room::MediaServer server(folder.path() + "/media", nullptr, 2);
    runVoid(server.attachOrStart());
    const media_room::RoomIdentitySigner signer = media_room::RoomIdentitySigner::generate();
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("watch")) {
        for (const int size : {16, 250}) watchFigures(server, signer, size);
        return 0;
    }
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("calls")) {
        callFigures(server, signer);
        return 0;
    }
    // "room": the room figures only; "sound": those without the room of sixteen.
    if (argc > 1 && (QString::fromLocal8Bit(argv[1]) == QLatin1String("room") ||
                     QString::fromLocal8Bit(argv[1]) == QLatin1String("sound"))) {
        roomFigures(server, signer, QString::fromLocal8Bit(argv[1]) == QLatin1String("room"));
        return 0;
    }
    Meeting meeting(server, folder.path() + "/media", signer);
    const auto tokenOf = [&](const QString& uid) {
        return meeting.call(uid, "getCallToken", {{"roomName", "bench-room"}})
            .value("token")
            .toString();
    };

    // Two people see each other large, in the layer a spotlight takes. A removed participant
    // stays as a modified client would: what stops is the server's.
    const QStringList big{"--mic", "--camera", "--view", "640x360", "--ignore-removal"};
    Peer alice(server.access().url, tokenOf("alice"), "smpte", "440", big);
    if (!waitFor([&] { return !alice.starting("published camera").isEmpty(); }, kTimeoutMs))
        die("alice did not publish");
    Peer bob(server.access().url, tokenOf("bob"), "ball", "660", big);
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
    // The reading at which the count last grew bounds the last frame from above; one before the
    // removal means no frame came after it.
    const double removeToStop = std::max(0.0, double(bob.lastFrameAt() - removedAt));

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
    alice.command("leave");
    bob.command("leave");
    waitFor([] { return false; }, 1000);
    roomFigures(server, signer, true);
    return 0;
}
