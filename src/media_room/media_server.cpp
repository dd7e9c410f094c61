/*
 * Finds a running media server through a state file, or starts one that outlives this process.
 * attachOrStart() takes a lease, then tries readState(), and only when that fails runs start()
 * under a lock file. start() writes the configuration, launches the keeper script, waits until the
 * server and the gate accept connections, and then publishes ports and secrets with writeState().
 * Instances share nothing but the folder: the state file says where the server is, and the lease
 * files tell the keeper whether it is still wanted.
 */
#include "media_room/media_server.h"

#include <qcoro/qcorotimer.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <csignal>

#include "base/errors.h"
#include "base/log.h"
#include "base/private_files.h"
#include "base/random.h"

namespace media_room {
namespace {

using namespace std::chrono_literals;

// A loaded machine may take this long to start the server.
constexpr auto kStartTimeout = 30s;
// The pause between two tries, both for the start lock and for the new server. It is awaited, so
// the event loop keeps running meanwhile.
constexpr auto kPoll = 50ms;
const QString kPluginsDir = QStringLiteral("/usr/lib/x86_64-linux-gnu/janus");

// Runs the server (the arguments after the first eight) with the gate in front of it (which
// holds the server's token secret, read from <secret>, and watches the rooms of the backend in
// <backend> when one is named), and stops both once no instance whose lease file is in
// <folder>/leases has been alive for <grace> seconds, or once either of them ended; a lease of a
// process that is gone is dropped. Both die with the keeper, however it ends.
const QByteArray kKeeper = R"(#!/bin/sh
umask 077
dir="$1"; grace="$2"; preload="$3"; gate="$4"; gateport="$5"; serverurl="$6"; backend="$7"
secret="$8"
shift 8
LD_PRELOAD="$preload" setpriv --pdeathsig KILL "$@" >"$dir/server.log" 2>&1 &
server=$!
if [ -n "$backend" ]; then
    setpriv --pdeathsig KILL "$gate" --listen "$gateport" --server "$serverurl" \
        --secret "$secret" --backend "$backend" --media "$dir" >"$dir/gate.log" 2>&1 &
else
    setpriv --pdeathsig KILL "$gate" --listen "$gateport" --server "$serverurl" \
        --secret "$secret" >"$dir/gate.log" 2>&1 &
fi
gatepid=$!
echo "$server" >"$dir/server.pid"
idle=0
while kill -0 "$server" 2>/dev/null && kill -0 "$gatepid" 2>/dev/null; do
    sleep 1
    busy=0
    for lease in "$dir"/leases/*; do
        [ -e "$lease" ] || continue
        pid=${lease##*/}
        pid=${pid%%-*}
        if kill -0 "$pid" 2>/dev/null; then busy=1; else rm -f "$lease"; fi
    done
    if [ "$busy" = 1 ]; then idle=0; else idle=$((idle + 1)); fi
    if [ "$idle" -ge "$grace" ]; then kill "$server"; fi
done
kill "$server" "$gatepid" 2>/dev/null
wait "$server" 2>/dev/null
# A server started anew since this one died is not this keeper's to forget.
now=$(cat "$dir/server.pid" 2>/dev/null)
if [ "$now" = "$server" ]; then
    rm -f "$dir/state.json" "$dir/server.pid"
fi
)";

// Listening on port 0 makes the system choose a free port. The probe gives it up on return so that
// the server can bind it; nothing reserves it, so start() draws again when two of its ports are
// equal.
int freeTcpPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw base::StateError(QStringLiteral("No free port for the media server."));
    return probe.serverPort();
}

// The first "janus" on PATH, else the Debian package's or a local installation's.
QString serverProgram() {
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("janus"));
    if (!onPath.isEmpty()) return onPath;
    for (const QString& candidate :
         {QStringLiteral("/usr/bin/janus"), QStringLiteral("/usr/local/bin/janus")}) {
        if (QFile::exists(candidate)) return candidate;
    }
    throw base::StateError(
        QStringLiteral("The media server is not installed (Debian package \"janus\")."));
}

// The plugins of the installation the program belongs to (<prefix>/bin/janus).
QString pluginsRoot(const QString& program) {
    // Symbolic links are resolved first, so the prefix is that of the real program:
    // /usr/local/bin/janus leads to /usr/local/bin/.., and so to /usr/local/lib/janus.
    const QString prefix = QFileInfo(program).canonicalPath() + QStringLiteral("/..");
    for (const QString& dir :
         {prefix + QStringLiteral("/lib/x86_64-linux-gnu/janus"),
          prefix + QStringLiteral("/lib/janus"), kPluginsDir, QStringLiteral("/usr/lib/janus"),
          QStringLiteral("/usr/local/lib/janus")}) {
        if (QDir(dir + QStringLiteral("/plugins")).exists()) return QDir::cleanPath(dir);
    }
    return kPluginsDir;
}

// Lists the libraries to disable, which is every one in `dir` but `keep`. An empty `keep` matches
// no file, so all are listed; a folder that doesn't exist gives an empty list.
QStringList othersIn(const QString& dir, const QString& keep) {
    QStringList out;
    for (const QString& f : QDir(dir).entryList({QStringLiteral("*.so")}, QDir::Files)) {
        if (f != keep) out.append(f);
    }
    return out;
}

void writePrivate(const QString& path, const QByteArray& content) {
    QFile file(path);
    constexpr QFileDevice::Permissions kOwnerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerOnly)) {
        throw base::StateError(QStringLiteral("Can't write the media server's configuration."));
    }
    // The permissions given to open() count only for a file it creates. An existing file is
    // narrowed here, before the content goes in.
    file.setPermissions(kOwnerOnly);
    file.write(content);
}

// Blocks the calling thread for up to 500 ms. It shows only that something accepts connections on
// the port, so callers check the process id as well.
bool answers(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(500);
}

// Signal 0 delivers nothing and only tests whether the process exists and may be signalled. Ids of
// 0 and below are ruled out because kill() takes them as process groups.
bool alive(qint64 pid) {
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

}  // namespace

// At least one second: the keeper compares its idle count with the grace time even while a lease
// is live and the count is 0, so a grace time of 0 would stop a server in use.
MediaServer::MediaServer(QString folder, QObject* parent, int graceSeconds)
    : QObject(parent), folder_(std::move(folder)), graceSeconds_(std::max(1, graceSeconds)) {}

MediaServer::~MediaServer() {
    release();
}

// The folder of the running executable comes before the one fixed at build time.
QString MediaServer::loopbackLibrary() {
    const QString name = QStringLiteral("libzelqo_loopback.so");
    for (const QString& dir :
         {QCoreApplication::applicationDirPath(), QStringLiteral(ZELQO_LOOPBACK_DIR)}) {
        const QString path = dir + u'/' + name;
        if (QFile::exists(path)) return path;
    }
    throw base::StateError(QStringLiteral("The media server's loopback helper is missing."));
}

// The backend whose folder holds the server's: the gate watches its rooms.
QString MediaServer::backendFolder() const {
    const QString parent = QFileInfo(folder_).absolutePath();
    // With an empty result the keeper starts the gate without its --backend and --media options.
    return QFile::exists(parent + QStringLiteral("/documents.sqlite3")) ? parent : QString();
}

QString MediaServer::gateProgram() {
    const QString name = QStringLiteral("zelqo-media-gate");
    for (const QString& dir :
         {QCoreApplication::applicationDirPath(), QStringLiteral(ZELQO_GATE_DIR)}) {
        const QString path = dir + u'/' + name;
        if (QFile::exists(path)) return path;
    }
    throw base::StateError(QStringLiteral("The media server's gate is missing."));
}

QCoro::Task<> MediaServer::attachOrStart() {
    QPointer<MediaServer> self(this);
    // The server's secrets and its log are this account's alone.
    base::private_files::makeFolder(folder_);
    base::private_files::makeFolder(folder_ + QStringLiteral("/leases"));
    // The lease first: the keeper of a server found below must not stop it meanwhile.
    takeLease();
    if (readState()) co_return;
    // One start at a time, here and across the user's instances; the others then use it.
    if (starting_) {
        // Copied before waiting, because the starting call resets starting_ before it settles the
        // promise. A failed start is rethrown here to each waiting call.
        const base::Promise<void> started = *starting_;
        co_await started;
        co_return;
    }
    base::Promise<void> started;
    starting_ = started;
    std::exception_ptr error;
    try {
        QLockFile lock(folder_ + QStringLiteral("/start.lock"));
        const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
        // tryLock(0) returns at once, so the wait happens in the awaited pause and doesn't block
        // the thread. After 30 seconds without the lock the call fails.
        while (!lock.tryLock(0)) {
            if (std::chrono::steady_clock::now() > deadline)
                throw base::StateError(
                    QStringLiteral("The media server is being started by another instance."));
            co_await QCoro::sleepFor(kPoll);
            if (!self) throw base::StateError(QStringLiteral("The media server was stopped."));
        }
        base::private_files::restrict(folder_ + QStringLiteral("/start.lock"));
        // Read again under the lock: the instance that held it before may have started the server,
        // which is then used instead of a second one.
        if (!readState()) co_await start();
    } catch (...) {
        // The error is kept rather than handled here, so that the lock is released and starting_
        // is reset before any waiting call resumes.
        error = std::current_exception();
    }
    // Reset before the promise is settled, so a later call makes a fresh attempt. When this object
    // is gone there is no member to reset, but the local promise still reaches those waiting.
    if (self) starting_.reset();
    if (error) {
        started.reject(error);
        std::rethrow_exception(error);
    }
    started.resolve();
}

// Keeps a lease whose file is still there and otherwise makes a new one. Process 4711 gets a name
// such as leases/4711-<random>, and the keeper cuts it at the first dash to get 4711. The random
// part keeps several servers objects in one process apart.
void MediaServer::takeLease() {
    if (!lease_.isEmpty() && QFile::exists(lease_)) return;
    // Named after this process, so that the keeper sees a crashed instance gone.
    lease_ = folder_ + QStringLiteral("/leases/%1-%2")
                           .arg(QCoreApplication::applicationPid())
                           .arg(base::randomId(8));
    // The file is empty because the keeper reads only its name.
    writePrivate(lease_, QByteArray());
}

void MediaServer::release() {
    access_ = {};
    pid_ = 0;
    if (lease_.isEmpty()) return;
    // The path is cleared along with the file, so a second release, such as the destructor's after
    // an explicit one, removes nothing.
    QFile::remove(std::exchange(lease_, QString()));
}

bool MediaServer::attachIfRunning() {
    // Another instance may have started it anew meanwhile: the state file says which.
    if (readState()) return true;
    // isRunning() goes by the URL in access_, so a server that no longer answers has to be cleared
    // from it.
    access_ = {};
    pid_ = 0;
    return false;
}

// Fills access_ and pid_ from the state file, and returns true only if the process lives, the port
// answers, and the direct URL and token secret are present. A missing or unreadable file counts as
// no server: broken JSON gives an empty object, hence process id 0, which is never alive.
bool MediaServer::readState() {
    QFile file(folder_ + QStringLiteral("/state.json"));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    // This is the gate's port, since writeState() takes it from access_.url. The server's own port
    // appears only inside directUrl.
    const int port = o.value(QLatin1String("port")).toInt();
    const qint64 pid = qint64(o.value(QLatin1String("pid")).toDouble());
    if (!alive(pid) || port <= 0 || !answers(port)) return false;
    access_.url = QStringLiteral("ws://127.0.0.1:%1").arg(port);
    access_.directUrl = o.value(QLatin1String("directUrl")).toString();
    if (access_.directUrl.isEmpty()) return false;
    access_.tokenSecret = o.value(QLatin1String("tokenSecret")).toString().toLatin1();
    access_.adminKey = o.value(QLatin1String("adminKey")).toString();
    access_.adminUrl = o.value(QLatin1String("adminUrl")).toString();
    access_.adminSecret = o.value(QLatin1String("adminSecret")).toString();
    pid_ = pid;
    return !access_.tokenSecret.isEmpty();
}

// Writes what access_ holds, so access_ must be set first. The keys have to match those in
// readState(), which other instances use to read them.
void MediaServer::writeState(qint64 pid) const {
    const QJsonObject o{{QStringLiteral("pid"), double(pid)},
                        {QStringLiteral("port"), QUrl(access_.url).port()},
                        {QStringLiteral("tokenSecret"), QString::fromLatin1(access_.tokenSecret)},
                        {QStringLiteral("adminKey"), access_.adminKey},
                        {QStringLiteral("directUrl"), access_.directUrl},
                        {QStringLiteral("adminUrl"), access_.adminUrl},
                        {QStringLiteral("adminSecret"), access_.adminSecret}};
    writePrivate(folder_ + QStringLiteral("/state.json"), QJsonDocument(o).toJson());
}

QCoro::Task<> MediaServer::start() {
    QPointer<MediaServer> self(this);
    const QString program = serverProgram();
    const QString root = pluginsRoot(program);
    const int port = freeTcpPort();
    int adminPort = freeTcpPort();
    while (adminPort == port) adminPort = freeTcpPort();
    int gatePort = freeTcpPort();
    while (gatePort == port || gatePort == adminPort) gatePort = freeTcpPort();
    // One of 40 blocks of 1000 ports, from 20000-20999 up to 59000-59999. A draw of 7 gives 27000
    // and, with the end included, the range 27000-27999.
    const int rtpBase = 20000 + int(QRandomGenerator::system()->bounded(40)) * kMediaPorts;
    const QString conf = folder_ + QStringLiteral("/conf");
    base::private_files::makeFolder(conf);

    // Built apart from access_, so a start that fails leaves access_ as it was.
    MediaServerAccess access;
    access.url = QStringLiteral("ws://127.0.0.1:%1").arg(gatePort);
    access.directUrl = QStringLiteral("ws://127.0.0.1:%1").arg(port);
    access.tokenSecret = base::randomId(40).toLatin1();
    access.adminKey = base::randomId(40);
    access.adminUrl = QStringLiteral("ws://127.0.0.1:%1").arg(adminPort);
    access.adminSecret = base::randomId(40);
    const QString& adminSecret = access.adminSecret;

    // The placeholders are filled in rising order: folders and secrets are %1 to %4, the port
    // range is %5 and %6, and the lists of disabled libraries are %7 to %9. A new placeholder in
    // the text has to keep this order.
    const QByteArray core =
        QStringLiteral(R"(general: {
	configs_folder = "%1"
	plugins_folder = "%2/plugins"
	transports_folder = "%2/transports"
	events_folder = "%2/events"
	loggers_folder = "%2/loggers"
	debug_level = 3
	admin_secret = "%3"
	interface = "127.0.0.1"
	server_name = "zelqo"
	session_timeout = 60
	token_auth = true
	token_auth_secret = "%4"
}
certificates: {
}
media: {
	ipv6 = false
	rtp_port_range = "%5-%6"
}
nat: {
	ice_enforce_list = "127.0.0.1"
	full_trickle = true
	ice_tcp = false
}
plugins: {
	disable = "%7"
}
transports: {
	disable = "%8"
}
loggers: {
	disable = "%9"
}
events: {
	broadcast = false
}
)")
            .arg(conf, root, adminSecret, QString::fromLatin1(access.tokenSecret))
            .arg(rtpBase)
            .arg(rtpBase + kMediaPorts - 1)
            .arg(
                othersIn(root + QStringLiteral("/plugins"), QStringLiteral("libjanus_videoroom.so"))
                    .join(u','),
                othersIn(root + QStringLiteral("/transports"),
                         QStringLiteral("libjanus_websockets.so"))
                    .join(u','),
                othersIn(root + QStringLiteral("/loggers"), QString()).join(u','))
            .toUtf8();
    writePrivate(conf + QStringLiteral("/janus.jcfg"), core);
    // Participants never get this port: they connect to the gate, which forwards to it. The
    // administration listens on a port of its own.
    writePrivate(conf + QStringLiteral("/janus.transport.websockets.jcfg"),
                 QStringLiteral(R"(general: {
	json = "plain"
	ws = true
	ws_port = %1
	ws_ip = "127.0.0.1"
	wss = false
}
admin: {
	admin_ws = true
	admin_ws_port = %2
	admin_ws_ip = "127.0.0.1"
	admin_wss = false
}
)")
                     .arg(port)
                     .arg(adminPort)
                     .toUtf8());
    // The same key is kept in access and so reaches the state file, which lets an instance that
    // only attached create rooms too.
    writePrivate(conf + QStringLiteral("/janus.plugin.videoroom.jcfg"), QStringLiteral(R"(general: {
	admin_key = "%1"
	string_ids = true
	events = false
}
)")
                                                                            .arg(access.adminKey)
                                                                            .toUtf8());

    // The keeper runs the server detached from this instance and stops it once no live
    // instance has held a lease for the grace time.
    const QString keeper = conf + QStringLiteral("/keeper.sh");
    // Written without execute permission, so it is run as an argument of /bin/sh.
    writePrivate(keeper, kKeeper);
    const QString secretFile = conf + QStringLiteral("/gate.secret");
    // The gate is given the path of this file and not the secret, which would otherwise show in
    // the process list.
    writePrivate(secretFile, access.tokenSecret);
    // The keeper writes this file anew. One left by an earlier server would make the loop below
    // watch the wrong process.
    QFile::remove(folder_ + QStringLiteral("/server.pid"));
    // The keeper reads its eight values by position, from the folder to the secret file, then
    // shifts them away and runs the rest as the server's command line. An empty backend folder
    // must therefore still be passed. The helper and gate lookups throw here when a file is
    // missing, before anything is launched.
    QStringList arguments{QStringLiteral("/bin/sh"),
                          keeper,
                          folder_,
                          QString::number(graceSeconds_),
                          loopbackLibrary(),
                          gateProgram(),
                          QString::number(gatePort),
                          access.directUrl,
                          backendFolder(),
                          secretFile,
                          program,
                          QStringLiteral("-C"),
                          conf + QStringLiteral("/janus.jcfg"),
                          QStringLiteral("-F"),
                          conf,
                          QStringLiteral("-o")};
    QProcess launcher;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ASAN_OPTIONS"));
    // The keeper sets LD_PRELOAD for the server alone; an inherited value would reach the shell
    // and the gate as well.
    env.remove(QStringLiteral("LD_PRELOAD"));
    launcher.setProcessEnvironment(env);
    // A session of its own keeps the keeper and its children out of reach of signals meant for
    // this instance's terminal.
    launcher.setProgram(QStringLiteral("/usr/bin/setsid"));
    launcher.setArguments(arguments);
    launcher.setStandardInputFile(QProcess::nullDevice());
    launcher.setStandardOutputFile(QProcess::nullDevice());
    launcher.setStandardErrorFile(QProcess::nullDevice());
    if (!launcher.startDetached())
        throw base::StateError(QStringLiteral("The media server did not start."));
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    qint64 pid = 0;
    while (pid == 0 || !answers(port) || !answers(gatePort)) {
        if (pid == 0) {
            QFile pidFile(folder_ + QStringLiteral("/server.pid"));
            // A file that is missing or still empty leaves the id at 0, and the next round reads
            // it again.
            if (pidFile.open(QIODevice::ReadOnly)) pid = pidFile.readAll().trimmed().toLongLong();
        }
        if ((pid != 0 && !alive(pid)) || std::chrono::steady_clock::now() > deadline) {
            // Stopping the server is enough: the keeper's loop ends with it and then stops the
            // gate. An id still at 0 is not alive, so nothing is signalled.
            if (alive(pid)) ::kill(pid_t(pid), SIGTERM);
            throw base::StateError(
                QStringLiteral("The media server did not come up; see %1/server.log.")
                    .arg(folder_));
        }
        co_await QCoro::sleepFor(kPoll);
        if (!self) throw base::StateError(QStringLiteral("The media server was stopped."));
    }
    access_ = access;
    pid_ = pid;
    // Comes last, so that the state file names a server that has already answered, and before the
    // caller lets go of the start lock, so that the next holder finds it.
    writeState(pid);
    base::log(QStringLiteral("[media] media server started on 127.0.0.1:%1").arg(port));
}

}  // namespace media_room
