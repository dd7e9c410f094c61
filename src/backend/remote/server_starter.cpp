/*
 * Finds the server's program, launches it detached and later judges how it fares from what lies in
 * the backend folder. No handle on the process is kept: running() goes by the process number in
 * the state file, lastWord() and logTail() by the log to which start() directs the server's
 * output. Any object made for the same folder therefore gives the same answers.
 */
#include "backend/remote/server_starter.h"

#include <signal.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>

#include "backend/wire/server_place.h"
#include "base/private_files.h"

namespace backend::remote {
namespace {

// What the server keeps of its starter's environment: where the account lives and how it
// speaks; never a preloaded library or a shifted clock.
const char* const kKept[] = {
    "HOME",        "USER",   "LOGNAME",         "PATH",           "LANG",         "LC_ALL",
    "LC_MESSAGES", "TMPDIR", "XDG_RUNTIME_DIR", "XDG_VIDEOS_DIR", "ASAN_OPTIONS", "UBSAN_OPTIONS",
    "LSAN_OPTIONS"};

// Starts from an empty set and copies only the names listed; one that is unset here stays unset
// and is not passed on as empty.
QProcessEnvironment serverEnvironment() {
    const QProcessEnvironment here = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment env;
    for (const char* name : kKept) {
        const QString key = QString::fromLatin1(name);
        if (here.contains(key)) env.insert(key, here.value(key));
    }
    return env;
}

}  // namespace

ServerStarter::ServerStarter(QString backendFolder, QString program)
    : folder_(std::move(backendFolder)), program_(std::move(program)) {}

// A program given by the caller is returned unchecked. An empty result means none was found, which
// start() reports.
QString ServerStarter::program() const {
    if (!program_.isEmpty()) return program_;
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/zelqo-server");
    if (QFileInfo(beside).isExecutable()) return beside;
#ifdef ZELQO_SERVER_DIR
    const QString built = QStringLiteral(ZELQO_SERVER_DIR "/zelqo-server");
    if (QFileInfo(built).isExecutable()) return built;
#endif
    return QStandardPaths::findExecutable(QStringLiteral("zelqo-server"));
}

bool ServerStarter::start(QString* problem, qint64* pid) const {
    const QString exe = program();
    if (exe.isEmpty()) {
        *problem = QStringLiteral(
            "The backend's server (zelqo-server) is not installed beside "
            "the program.");
        return false;
    }
    const wire::ServerPlace place(folder_);
    base::private_files::makeFolder(place.folder());
    // Tests the folder itself, so a failed creation and an existing folder without write access
    // end in the same message.
    if (!QFileInfo(place.folder()).isDir() || !QFileInfo(place.folder()).isWritable()) {
        *problem = QStringLiteral(
                       "The backend folder %1 cannot be written, so its server cannot "
                       "start.")
                       .arg(place.backendFolder());
        return false;
    }
    QProcess launcher;
    launcher.setProgram(exe);
    launcher.setArguments({QStringLiteral("--folder"), place.backendFolder()});
    launcher.setProcessEnvironment(serverEnvironment());
    launcher.setWorkingDirectory(place.folder());
    launcher.setStandardInputFile(QProcess::nullDevice());
    // Both streams append to one log, so earlier runs stay readable and lastWord() can find a
    // message from either.
    launcher.setStandardOutputFile(place.logFile(), QIODevice::Append);
    launcher.setStandardErrorFile(place.logFile(), QIODevice::Append);
    qint64 started = 0;
    // Success means only that the process was launched; whether it goes on to serve shows later.
    if (!launcher.startDetached(&started)) {
        *problem =
            QStringLiteral("The backend's server could not be started: ") + launcher.errorString();
        return false;
    }
    if (pid) *pid = started;
    return true;
}

bool ServerStarter::alive(qint64 pid) {
    // Signal 0 delivers nothing and only probes. EPERM means the process exists but may not be
    // signalled by this account. Zero and negative numbers would address process groups, so they
    // are ruled out first.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

QString ServerStarter::lastWord() const {
    // A last line of "zelqo-server: disk full" gives "disk full"; a line without the prefix gives
    // an empty string.
    static const QString kPrefix = QStringLiteral("zelqo-server: ");
    const QString last = logTail(1);
    return last.startsWith(kPrefix) ? last.mid(kPrefix.size()) : QString();
}

bool ServerStarter::running() const {
    const auto state = wire::ServerPlace(folder_).readState();
    // No readable state means not running; otherwise the process it names must still exist.
    return state && alive(state->pid);
}

QString ServerStarter::logTail(int lines) const {
    QFile f(wire::ServerPlace(folder_).logFile());
    if (!f.open(QIODevice::ReadOnly)) return QString();
    const QStringList all = QString::fromLocal8Bit(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // With 20 lines and 8 wanted it starts at index 12; with 3 lines the maximum keeps the start
    // at 0. Blank lines are not counted.
    return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(u'\n');
}

}  // namespace backend::remote
