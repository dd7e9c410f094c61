/*
 * Works out the paths a server and its clients share for one backend folder, and reads and writes
 * the small JSON file that describes a running server. The paths derive from folder_, so both
 * sides must start from the same folder to meet.
 */
#include "backend/wire/server_place.h"

#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "base/private_files.h"

namespace backend::wire {
namespace {

// One byte of sun_path is kept for the ending zero: on Linux, 108 leaves 107.
constexpr qsizetype kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

}  // namespace

ServerPlace::ServerPlace(QString backendFolder) {
    const QFileInfo info(backendFolder);
    // Links are resolved so that two routes to one folder give the same paths and hash.
    // canonicalFilePath() is empty for a folder that does not exist, hence the other form.
    folder_ = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

QString ServerPlace::folder() const {
    return folder_ + QStringLiteral("/server");
}

QString ServerPlace::stateFile() const {
    return folder() + QStringLiteral("/state.json");
}

QString ServerPlace::lockFile() const {
    return folder() + QStringLiteral("/lock");
}

QString ServerPlace::companionKeyFile() const {
    return folder() + QStringLiteral("/companion.key");
}

QString ServerPlace::logFile() const {
    return folder() + QStringLiteral("/server.log");
}

QString ServerPlace::socketPath() const {
    const QString inFolder = folder() + QStringLiteral("/socket");
    // The limit is in bytes, not characters: 60 letters of two bytes each count as 120.
    if (inFolder.toLocal8Bit().size() <= kMaxSocketPath) return inFolder;
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir()) base = QDir::tempPath();
    // Sixteen hex digits of the hash keep the name short and tell backend folders apart.
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(folder_.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    return base + QStringLiteral("/zelqo-%1/%2").arg(::getuid()).arg(name);
}

std::optional<ServerPlace::State> ServerPlace::readState() const {
    QFile f(stateFile());
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    State s;
    s.pid = qint64(o.value(QLatin1String("pid")).toDouble());
    s.socket = o.value(QLatin1String("socket")).toString();
    s.protocol = o.value(QLatin1String("protocol")).toInt();
    // A broken file parses to an empty object, so it ends here with pid 0, like one that lacks
    // these fields.
    if (s.pid <= 0 || s.socket.isEmpty()) return std::nullopt;
    return s;
}

void ServerPlace::writeState(const State& state) const {
    base::private_files::makeFolder(folder());
    // QSaveFile replaces the old file at commit(), so a reader never meets a half-written state.
    QSaveFile f(stateFile());
    if (!f.open(QIODevice::WriteOnly)) return;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QJsonObject o;
    o.insert(QLatin1String("pid"), double(state.pid));
    o.insert(QLatin1String("socket"), state.socket);
    o.insert(QLatin1String("protocol"), state.protocol);
    f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    f.commit();
}

}  // namespace backend::wire
