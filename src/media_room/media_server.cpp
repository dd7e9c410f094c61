#include "media_room/media_server.h"

#include <qcoro/qcorotimer.h>
#include <sys/prctl.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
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
#include "base/random.h"

namespace media_room {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 15s;
constexpr auto kPoll = 50ms;
const QString kPluginsDir = QStringLiteral("/usr/lib/x86_64-linux-gnu/janus");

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
    const QString prefix = QFileInfo(program).canonicalPath() + QStringLiteral("/..");
    for (const QString& dir :
         {prefix + QStringLiteral("/lib/x86_64-linux-gnu/janus"),
          prefix + QStringLiteral("/lib/janus"), kPluginsDir, QStringLiteral("/usr/lib/janus"),
          QStringLiteral("/usr/local/lib/janus")}) {
        if (QDir(dir + QStringLiteral("/plugins")).exists()) return QDir::cleanPath(dir);
    }
    return kPluginsDir;
}

QStringList othersIn(const QString& dir, const QString& keep) {
    QStringList out;
    for (const QString& f : QDir(dir).entryList({QStringLiteral("*.so")}, QDir::Files)) {
        if (f != keep) out.append(f);
    }
    return out;
}

void writePrivate(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw base::StateError(QStringLiteral("Can't write the media server's configuration."));
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(content);
}

bool answers(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(500);
}

bool alive(qint64 pid) {
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

}  // namespace

MediaServer::MediaServer(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {}

MediaServer::~MediaServer() {
    stop();
}

QString MediaServer::loopbackLibrary() {
    const QString name = QStringLiteral("libzelqo_loopback.so");
    for (const QString& dir :
         {QCoreApplication::applicationDirPath(), QStringLiteral(ZELQO_LOOPBACK_DIR)}) {
        const QString path = dir + u'/' + name;
        if (QFile::exists(path)) return path;
    }
    throw base::StateError(QStringLiteral("The media server's loopback helper is missing."));
}

QCoro::Task<> MediaServer::attachOrStart() {
    if (process_ && process_->state() == QProcess::Running) co_return;
    // Another instance's server may have gone with it: look again.
    access_ = {};
    if (process_) stop();
    QDir().mkpath(folder_);
    if (readState()) co_return;
    co_await start();
}

bool MediaServer::attachIfRunning() {
    if (process_ && process_->state() == QProcess::Running) return true;
    access_ = {};
    if (process_) stop();
    return readState();
}

bool MediaServer::readState() {
    QFile file(folder_ + QStringLiteral("/state.json"));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    const int port = o.value(QLatin1String("port")).toInt();
    if (!alive(qint64(o.value(QLatin1String("pid")).toDouble())) || port <= 0 || !answers(port))
        return false;
    access_.url = QStringLiteral("ws://127.0.0.1:%1").arg(port);
    access_.tokenSecret = o.value(QLatin1String("tokenSecret")).toString().toLatin1();
    access_.adminKey = o.value(QLatin1String("adminKey")).toString();
    return !access_.tokenSecret.isEmpty();
}

void MediaServer::writeState() const {
    const QJsonObject o{{QStringLiteral("pid"), double(process_->processId())},
                        {QStringLiteral("port"), QUrl(access_.url).port()},
                        {QStringLiteral("tokenSecret"), QString::fromLatin1(access_.tokenSecret)},
                        {QStringLiteral("adminKey"), access_.adminKey}};
    writePrivate(folder_ + QStringLiteral("/state.json"), QJsonDocument(o).toJson());
}

QCoro::Task<> MediaServer::start() {
    QPointer<MediaServer> self(this);
    const QString program = serverProgram();
    const QString root = pluginsRoot(program);
    const int port = freeTcpPort();
    const int rtpBase = 20000 + int(QRandomGenerator::system()->bounded(400)) * 100;
    const QString conf = folder_ + QStringLiteral("/conf");
    QDir().mkpath(conf);
    QFile::setPermissions(conf,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    MediaServerAccess access;
    access.url = QStringLiteral("ws://127.0.0.1:%1").arg(port);
    access.tokenSecret = base::randomId(40).toLatin1();
    access.adminKey = base::randomId(40);
    const QString adminSecret = base::randomId(40);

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
            .arg(rtpBase + 99)
            .arg(
                othersIn(root + QStringLiteral("/plugins"), QStringLiteral("libjanus_videoroom.so"))
                    .join(u','),
                othersIn(root + QStringLiteral("/transports"),
                         QStringLiteral("libjanus_websockets.so"))
                    .join(u','),
                othersIn(root + QStringLiteral("/loggers"), QString()).join(u','))
            .toUtf8();
    writePrivate(conf + QStringLiteral("/janus.jcfg"), core);
    writePrivate(conf + QStringLiteral("/janus.transport.websockets.jcfg"),
                 QStringLiteral(R"(general: {
	json = "plain"
	ws = true
	ws_port = %1
	ws_ip = "127.0.0.1"
	wss = false
}
admin: {
	admin_ws = false
	admin_wss = false
}
)")
                     .arg(port)
                     .toUtf8());
    writePrivate(conf + QStringLiteral("/janus.plugin.videoroom.jcfg"), QStringLiteral(R"(general: {
	admin_key = "%1"
	string_ids = true
	events = false
}
)")
                                                                            .arg(access.adminKey)
                                                                            .toUtf8());

    auto* process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), loopbackLibrary());
    env.remove(QStringLiteral("ASAN_OPTIONS"));
    process->setProcessEnvironment(env);
    process->setStandardOutputFile(folder_ + QStringLiteral("/server.log"));
    process->setProcessChannelMode(QProcess::MergedChannels);
    // The server goes with the instance that started it, even when that one crashes.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process->setProgram(program);
    process->setArguments({QStringLiteral("-C"), conf + QStringLiteral("/janus.jcfg"),
                           QStringLiteral("-F"), conf, QStringLiteral("-o")});
    process->start();
    if (!process->waitForStarted(5000)) {
        delete process;
        throw base::StateError(QStringLiteral("The media server did not start."));
    }
    process_ = process;
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (!answers(port)) {
        if (process->state() != QProcess::Running || std::chrono::steady_clock::now() > deadline) {
            stop();
            throw base::StateError(
                QStringLiteral("The media server did not come up; see %1/server.log.")
                    .arg(folder_));
        }
        co_await QCoro::sleepFor(kPoll);
        if (!self) throw base::StateError(QStringLiteral("The media server was stopped."));
    }
    access_ = access;
    writeState();
    base::log(QStringLiteral("[media] media server started on 127.0.0.1:%1").arg(port));
}

void MediaServer::stop() {
    access_ = {};
    if (!process_) return;
    QProcess* process = std::exchange(process_, nullptr);
    QFile::remove(folder_ + QStringLiteral("/state.json"));
    process->terminate();
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(2000);
    }
    delete process;
}

}  // namespace media_room
