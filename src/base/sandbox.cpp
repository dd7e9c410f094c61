/*
 * Wraps a program in a bubblewrap command line and tests whether bubblewrap works here. confine()
 * only fills in the QProcess; the caller starts it, and the resource limits are set in the child
 * just before bubblewrap runs. problem() sends a trivial job through the same confine() and
 * remembers the outcome per bubblewrap path, so later calls answer at once. bubblewrap applies its
 * mount options in the order given, so the order of the arguments matters.
 */
#include "base/sandbox.h"

#include <qcoro/qcoroprocess.h>
#include <sys/resource.h>

#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include "base/log.h"

namespace base {
namespace {

constexpr auto kProbeLimit = std::chrono::seconds(10);

// What of /etc the programs need (the loader's cache, fonts, the office suite's settings, the
// links the alternatives system keeps); nothing else of it.
constexpr const char* kEtcEntries[] = {"/etc/ld.so.cache", "/etc/fonts", "/etc/libreoffice",
                                       "/etc/alternatives", "/etc/localtime"};

// Sanitizer builds' settings reach their helpers; nothing else of the environment does.
constexpr const char* kPassedVariables[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};

// Unset means a search of the PATH; a set but empty string counts as bubblewrap not installed.
std::optional<QString>& programOverride() {
    static std::optional<QString> program;
    return program;
}

// An entry holding nullopt means the sandbox worked, which differs from having no entry: not tried
// yet.
QHash<QString, std::optional<QString>>& probed() {
    static QHash<QString, std::optional<QString>> results;
    return results;
}

void setLimit(int resource, qint64 bytes) {
    // Soft and hard limit are equal, so the program cannot lift the soft one back up.
    const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    setrlimit(resource, &limit);
}

QString refusal(const QString& why) {
    return QString::fromLatin1(Sandbox::kRefusal) + QStringLiteral(": ") + why;
}

}  // namespace

QString Sandbox::program() {
    if (programOverride()) return *programOverride();
    return QStandardPaths::findExecutable(QStringLiteral("bwrap"));
}

void Sandbox::setProgram(std::optional<QString> program) {
    programOverride() = std::move(program);
}

void Sandbox::confine(QProcess& process, const Job& job) {
    // Run as root, bubblewrap would leave the program its capabilities: they go too.
    QStringList args{QStringLiteral("--unshare-all"), QStringLiteral("--die-with-parent"),
                     QStringLiteral("--new-session"), QStringLiteral("--clearenv"),
                     QStringLiteral("--cap-drop"),    QStringLiteral("ALL")};
    args << QStringLiteral("--ro-bind") << QStringLiteral("/usr") << QStringLiteral("/usr");
    // The new root starts without these names; as links into /usr they let the loader and paths
    // such as /bin/sh resolve.
    for (const char* link : {"lib", "lib64", "bin", "sbin"}) {
        args << QStringLiteral("--symlink") << QStringLiteral("usr/") + QLatin1String(link)
             << QStringLiteral("/") + QLatin1String(link);
    }
    for (const char* entry : kEtcEntries) {
        args << QStringLiteral("--ro-bind-try") << QLatin1String(entry) << QLatin1String(entry);
    }
    // --size applies to the next --tmpfs, so it must stand right before it.
    args << QStringLiteral("--proc") << QStringLiteral("/proc") << QStringLiteral("--dev")
         << QStringLiteral("/dev") << QStringLiteral("--size") << QString::number(job.tmpBytes)
         << QStringLiteral("--tmpfs") << QStringLiteral("/tmp") << QStringLiteral("--chdir")
         << QStringLiteral("/tmp");
    const QStringList env{QStringLiteral("HOME"),   QStringLiteral("/tmp"),
                          QStringLiteral("TMPDIR"), QStringLiteral("/tmp"),
                          QStringLiteral("PATH"),   QStringLiteral("/usr/bin:/bin"),
                          QStringLiteral("LANG"),   QStringLiteral("C.UTF-8")};
    for (int i = 0; i < env.size(); i += 2)
        args << QStringLiteral("--setenv") << env[i] << env[i + 1];
    const QProcessEnvironment outside = QProcessEnvironment::systemEnvironment();
    for (const char* name : kPassedVariables) {
        const QString key = QLatin1String(name);
        if (outside.contains(key)) args << QStringLiteral("--setenv") << key << outside.value(key);
    }
    // After the private /tmp, so that a program kept under /tmp is seen there.
    if (!job.program.startsWith(QLatin1String("/usr/")))
        args << QStringLiteral("--ro-bind") << job.program << job.program;
    // Also after /tmp, which would otherwise cover a mount whose inside path lies under it.
    for (const Mount& m : job.readOnly)
        args << QStringLiteral("--ro-bind") << m.outside << m.inside;
    // Bound before the root is remounted read-only; that remount touches the root mount alone, so
    // this folder stays writable.
    if (job.writable)
        args << QStringLiteral("--bind") << job.writable->outside << job.writable->inside;
    // Nothing but /tmp and the output folder can be written, so nothing fills memory unbounded.
    args << QStringLiteral("--remount-ro") << QStringLiteral("/");
    // The bare -- ends bubblewrap's options, so job arguments that begin with a dash reach the
    // program.
    args << QStringLiteral("--") << job.program << job.arguments;

    process.setProgram(program());
    process.setArguments(args);
    // Copied out because the modifier runs when the process starts, when job may be gone.
    const qint64 memory = job.memoryBytes;
    const qint64 files = job.fileBytes;
    process.setChildProcessModifier([memory, files] {
        if (memory > 0) setLimit(RLIMIT_AS, memory);
        // Unlike memoryBytes, a zero here is a real limit: no file could grow past zero bytes.
        setLimit(RLIMIT_FSIZE, files);
        setLimit(RLIMIT_CORE, 0);
    });
}

QCoro::Task<std::optional<QString>> Sandbox::problem() {
    const QString bwrap = program();
    // Not remembered, so installing bubblewrap later takes effect without a restart.
    if (bwrap.isEmpty()) co_return refusal(QStringLiteral("bubblewrap is not installed."));
    // Read through a const iterator: the task would move a value it can change out of the table.
    if (const auto known = probed().constFind(bwrap); known != probed().constEnd())
        co_return *known;

    QProcess process;
    confine(process, Job{QStringLiteral("/usr/bin/true")});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
    std::optional<QString> why;
    if (!co_await qCoro(process).start(QIODevice::ReadOnly, kProbeLimit)) {
        why = refusal(process.errorString() + u'.');
    } else if (!co_await qCoro(process).waitForFinished(kProbeLimit)) {
        process.kill();
        process.waitForFinished(1000);
        why = refusal(QStringLiteral("it did not start in time."));
    } else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // Merged channels bring bubblewrap's own complaint here; at most 300 characters of it go
        // into the message.
        const QString said = QString::fromLocal8Bit(process.readAll()).trimmed().left(300);
        why = refusal(said.isEmpty()
                          ? QStringLiteral("it failed with exit code %1.").arg(process.exitCode())
                          : said);
    }
    if (why) base::log(QStringLiteral("[sandbox] ") + *why);
    // Failures are stored too, so a bubblewrap that failed once is not tried again in this run.
    probed().insert(bwrap, why);
    co_return why;
}

bool Sandbox::diedOfSignal(const QProcess& process) {
    if (process.exitStatus() != QProcess::NormalExit) return true;
    // Signal 9 gives 137 and counts; 128 itself and anything above 192 are ordinary exit codes.
    return process.exitCode() > 128 && process.exitCode() <= 128 + 64;
}

}  // namespace base
