// Start-up: from starting the program's process to the home screen's first frame, with the
// member signed in on an embedded backend that holds the seeded community (80 chats, 10,000
// messages). Runs the instrumented program in a private home folder: one warm-up, then
// kRuns measured starts. Prints one "figure: value unit" line per figure (medians). The
// UI thread's CPU time up to the chats' frame, loading of the libraries included, says how
// much of a figure is the program's own work rather than waiting for a loaded machine.
//   bench_startup [--shots FOLDER]   also saves the home screen in both layouts and themes
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace {

constexpr int kRuns = 5;
constexpr char kPhone[] = "+919800000042";

void figure(const char* name, double value, const char* unit) {
    std::printf("%s: %.1f %s\n", name, value, unit);
}

qint64 monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QProcessEnvironment privateHome(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

struct Output {
    qint64 startNs = 0;
    QHash<QString, qint64> values;
};

std::optional<Output> runApp(const QProcessEnvironment& env, const QStringList& args,
                             int timeoutMs = 120000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Output out;
    out.startNs = monotonicNs();
    p.start(QStringLiteral(ZELQO_STARTUP_APP), args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        std::fprintf(stderr, "bench_startup: %s %s failed\n", ZELQO_STARTUP_APP,
                     qPrintable(args.join(u' ')));
        return std::nullopt;
    }
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const int colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QString key = QString::fromUtf8(line.left(colon));
        bool ok = false;
        const qint64 value = line.mid(colon + 1).trimmed().toLongLong(&ok);
        if (ok)
            out.values.insert(key, value);
        else
            std::fprintf(stderr, "%s\n", line.constData());  // not a figure
    }
    return out;
}

struct Starts {
    std::vector<double> toHome;
    std::vector<double> toChats;
    std::vector<double> uiCpu;
    std::vector<double> rss;
};

// Prepares the community (of the given size, else the standard one) in the home of `env`,
// then starts the program there `runs` times after one warm-up start.
std::optional<Starts> measure(const QProcessEnvironment& env, const QStringList& size, int runs) {
    QStringList prepare{QStringLiteral("prepare"), QString::fromLatin1(kPhone),
                        QStringLiteral(ZELQO_LOCAL_TOOL)};
    if (!runApp(env, prepare + size, 600000)) return std::nullopt;
    Starts out;
    for (int i = 0; i <= runs; ++i) {
        const std::optional<Output> run = runApp(env, {QStringLiteral("run")});
        if (!run) return std::nullopt;
        if (i == 0) continue;  // warm-up: file caches, the store's first open
        out.toHome.push_back(
            double(run->values.value(QStringLiteral("home_frame_ns")) - run->startNs) / 1e6);
        out.toChats.push_back(
            double(run->values.value(QStringLiteral("chats_frame_ns")) - run->startNs) / 1e6);
        out.uiCpu.push_back(double(run->values.value(QStringLiteral("chats_ui_cpu_ns"))) / 1e6);
        out.rss.push_back(double(run->values.value(QStringLiteral("rss_kb"))) / 1024.0);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString shots;
    if (args.size() == 2 && args[0] == QLatin1String("--shots"))
        shots = args[1];
    else if (!args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_startup [--shots FOLDER]\n");
        return 2;
    }

    QTemporaryDir home;
    if (!home.isValid()) return 1;
    const QProcessEnvironment env = privateHome(home.path());
    const std::optional<Starts> standard = measure(env, {}, kRuns);
    if (!standard) return 1;
    figure("startup_to_home_ms", median(standard->toHome), "ms");
    figure("startup_to_chats_ms", median(standard->toChats), "ms");
    figure("startup_to_chats_ui_cpu_ms", median(standard->uiCpu), "ms");
    figure("rss_after_start_mb", median(standard->rss), "MB");
    figure("startup_to_home_max_ms",
           *std::max_element(standard->toHome.begin(), standard->toHome.end()), "ms");

    // A member with 1,000 chats; one with a chat of 100,000 unread messages.
    {
        QTemporaryDir many;
        const std::optional<Starts> starts =
            measure(privateHome(many.path()), {"1000", "10000", "0"}, 3);
        if (!starts) return 1;
        std::printf("startup_1000_chats_to_chats_ms: %.1f ms (goal <= 1000)\n",
                    median(starts->toChats));
        figure("startup_1000_chats_ui_cpu_ms", median(starts->uiCpu), "ms");
    }
    {
        QTemporaryDir unread;
        const std::optional<Starts> starts =
            measure(privateHome(unread.path()), {"80", "10000", "100000"}, 3);
        if (!starts) return 1;
        std::printf("startup_100k_unread_to_chats_ms: %.1f ms (goal <= 1000)\n",
                    median(starts->toChats));
        figure("startup_100k_unread_ui_cpu_ms", median(starts->uiCpu), "ms");
        std::printf("startup_100k_unread_rss_mb: %.1f MB (goal <= 200)\n", median(starts->rss));
    }

    if (!shots.isEmpty()) {
        for (const QString theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            if (!runApp(env, {QStringLiteral("shot"), shots, theme})) return 1;
        }
    }
    return 0;
}
