// The program as main.cpp starts it (startDesktopProgram), with a watch on the home screen's
// frames.
//   prepare PHONE TOOL   seeds the demo community (TOOL is zelqo-local) and the member's chats
//   run                  starts up, prints when the home screen's first frame and the first frame
//                        with the member's chats were drawn (CLOCK_MONOTONIC), the UI thread's
//                        CPU time until then and the resident memory once the lists settled,
//                        then quits
//   shot FOLDER THEME    starts up in THEME ("light" or "dark") and saves every tab of the home
//                        screen in the wide and the narrow layout as PNG files
#include <qcoro/qcorotask.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <memory>

#include "app/startup.h"
#include "app/zelqo_app.h"
#include "backend/local/local_backend.h"
#include "base/async.h"
#include "base/environment.h"
#include "base/errors.h"
#include "bench/startup/community.h"
#include "features/home/home_screen.h"
#include "features/home/tabs/chat_list_model.h"
#include "features/home/tabs/chats_tab.h"
#include "platform/desktop_services.h"
#include "theme/theme_controller.h"
#include "ui/style.h"

namespace {

// Serves both as the window's size in a measured start and as the wide layout of the screenshots.
constexpr QSize kStartSize(1100, 720);
constexpr QSize kNarrowSize(420, 820);
constexpr int kGiveUpMs = 60000;
// Waited after the chats' frame and before memory is read. The frame times are already stamped by
// then, so this does not lengthen them.
constexpr int kSettleMs = 1000;

// This clock is shared by the processes of one machine, which lets the benchmark subtract the
// reading it took before launching this program.
qint64 monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Counts the calling thread only, from that thread's start, so it must be called on the UI thread
// to give the UI's figure. Time spent waiting is not included.
qint64 threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Takes the number from a line such as "VmRSS:   123456 kB", here 123456. Returns -1 if the file
// can't be opened or has no such line.
qint64 residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Queued, so that it also ends a run whose work finished before the event loop started.
void quit(int code) {
    std::fflush(stdout);
    QTimer::singleShot(0, qApp, [code] { QCoreApplication::exit(code); });
}

// Only queues the exit, with code 1, so a caller must still return by itself afterwards.
void fail(const QString& why) {
    std::fprintf(stderr, "bench_startup_app: %s\n", qPrintable(why));
    quit(1);
}

// Starts with the object itself and climbs through its parents. Null means it lies outside a home
// screen, as the window around it does.
HomeScreen* homeOf(QObject* object) {
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* home = qobject_cast<HomeScreen*>(o)) return home;
    }
    return nullptr;
}

bool showsChats(HomeScreen* home) {
    // Looks at the rows in the model, not at those visible. The threshold stays at the standard 80
    // for larger communities too; with fewer chats it is never reached and the run ends at the
    // time limit.
    return home->chatsTab() && home->chatsTab()->listModel().rowCount() >= bench::kMemberChats;
}

// Stamps the end of the first frame of the home screen and of the first one with the
// member's chats in the list, then hands over to `onChats`.
class FrameWatch final : public QObject {
public:
    explicit FrameWatch(std::function<void(HomeScreen*)> onChats) : onChats_(std::move(onChats)) {}

    // The three figures stay 0 until their frame has been drawn.
    qint64 homeNs = 0;
    qint64 chatsNs = 0;
    qint64 chatsUiCpuNs = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returns false on every path, so the watch observes events without holding them back.
        // Once the chats were seen, it does no further work.
        if (event->type() != QEvent::Paint || chatsSeen_) return false;
        HomeScreen* home = homeOf(watched);
        if (!home) return false;
        // The frame is on screen once the paint pass that holds this event is done.
        if (!homeSeen_) {
            // Set now rather than in the timer, because more paint events of the same frame can
            // arrive before the timer fires.
            homeSeen_ = true;
            QTimer::singleShot(0, this, [this] { homeNs = monotonicNs(); });
        }
        if (showsChats(home)) {
            chatsSeen_ = true;
            // The home screen may be destroyed before the timer fires; the frame is then stamped,
            // but `onChats` is not called.
            QPointer<HomeScreen> guard(home);
            QTimer::singleShot(0, this, [this, guard] {
                // Both figures are taken before `onChats_` runs, so its work is not counted in
                // them.
                chatsNs = monotonicNs();
                chatsUiCpuNs = threadCpuNs();
                if (guard) onChats_(guard);
            });
        }
        return false;
    }

private:
    std::function<void(HomeScreen*)> onChats_;
    bool homeSeen_ = false;
    bool chatsSeen_ = false;
};

QCoro::Task<> startUp(bool platformPaletteDark, std::optional<ThemeMode> theme,
                      std::unique_ptr<ZelqoApp>* window) {
    try {
        co_await startDesktopProgram(platform::DesktopOptions{}, platformPaletteDark);
        // Applied before the window exists, so that its first frame is already in the requested
        // theme.
        if (theme) co_await ThemeController::instance().set(*theme);
    } catch (const std::exception& e) {
        fail(QStringLiteral("cannot start: ") + base::errorText(e));
        co_return;
    }
    *window = std::make_unique<ZelqoApp>();
    (*window)->resize(kStartSize);
    (*window)->show();
}

QCoro::Task<> prepare(QString phone, QString tool, bench::CommunitySize size) {
    try {
        const QString folder = localBackendFolder();
        // Blocks until the tool has ended, so the seed is complete before this process opens a
        // backend on the same folder. A tool that can't be started or crashes gives a negative
        // code and fails below as well.
        const int seeded =
            QProcess::execute(tool, {QStringLiteral("--backend"), folder, QStringLiteral("seed"),
                                     QStringLiteral("--with"), phone});
        if (seeded != 0) throw base::StateError(QStringLiteral("zelqo-local seed failed"));
        base::Environment& env = base::Environment::current();
        platform::installDesktopServices(env, platform::DesktopOptions{});
        auto backend = std::make_shared<backend::local::LocalBackend>(folder);
        // Has to be registered before prepareCommunity, which uses UsersRepo's shared instance
        // without handing it a backend.
        env.provide<backend::Backend>(backend);
        const QString uid = co_await bench::prepareCommunity(*backend, phone, size);
        std::printf("member: %s\n", qPrintable(uid));
        quit(0);
    } catch (const std::exception& e) {
        fail(QStringLiteral("cannot prepare: ") + base::errorText(e));
    }
}

// Saves one picture per layout and tab, eight in all, with names such as "dark-narrow-calls.png".
// The window is held by a QPointer because it can go away during the waits.
QCoro::Task<> grab(QPointer<ZelqoApp> window, QString folder, QString theme) {
    QDir().mkpath(folder);
    const QList<QPair<QString, QSize>> layouts{{QStringLiteral("wide"), kStartSize},
                                               {QStringLiteral("narrow"), kNarrowSize}};
    // The position in this list is the index given to selectTab, so the order must match the home
    // screen's tabs.
    const QStringList tabs{QStringLiteral("chats"), QStringLiteral("status"),
                           QStringLiteral("calls"), QStringLiteral("meetings")};
    for (const auto& [layout, size] : layouts) {
        if (!window) co_return;
        window->resize(size);
        for (int tab = 0; tab < tabs.size(); ++tab) {
            // Looked up anew for each tab, since the home screen may have been replaced during the
            // last wait.
            HomeScreen* home = window ? window->findChild<HomeScreen*>() : nullptr;
            if (!home) {
                fail(QStringLiteral("the home screen went away"));
                co_return;
            }
            home->state().selectTab(tab);
            co_await base::delay(base::Millis(600));
            if (!window) co_return;
            const QString file =
                QStringLiteral("%1/%2-%3-%4.png").arg(folder, theme, layout, tabs[tab]);
            // A folder that mkpath could not create shows up here, as a failed save.
            if (!window->grab().save(file)) {
                fail(QStringLiteral("cannot write ") + file);
                co_return;
            }
            std::printf("shot: %s\n", qPrintable(file));
        }
    }
    quit(0);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelqo"));
    const bool platformPaletteDark = ui::Style::isDark(QGuiApplication::palette());
    const QStringList args = QApplication::arguments().mid(1);
    base::Environment env;
    // The window and the watch live here because the callbacks below refer to them while the event
    // loop runs.
    std::unique_ptr<ZelqoApp> window;
    std::unique_ptr<FrameWatch> watch;
    const QString mode = args.value(0);

    if (mode == QLatin1String("prepare") && (args.size() == 3 || args.size() == 6)) {
        bench::CommunitySize size;
        // toInt gives 0 for text that is not a number, so a mistyped CHATS adds no chats.
        if (args.size() == 6)
            size = bench::CommunitySize{args[3].toInt(), args[4].toInt(), args[5].toInt()};
        base::runDetached(prepare(args[1], args[2], size), QStringLiteral("[bench] "));
    } else if (mode == QLatin1String("run") && args.size() == 1) {
        watch = std::make_unique<FrameWatch>([&watch](HomeScreen*) {
            QTimer::singleShot(kSettleMs, [&watch] {
                std::printf(
                    "home_frame_ns: %lld\nchats_frame_ns: %lld\nchats_ui_cpu_ns: %lld\n"
                    "rss_kb: %lld\n",
                    static_cast<long long>(watch->homeNs), static_cast<long long>(watch->chatsNs),
                    static_cast<long long>(watch->chatsUiCpuNs),
                    static_cast<long long>(residentKb()));
                std::fflush(stdout);
                quit(0);
            });
        });
        // Installed before the start-up begins, so that the first paint can't be missed.
        app.installEventFilter(watch.get());
        base::runDetached(startUp(platformPaletteDark, std::nullopt, &window),
                          QStringLiteral("[bench] "));
    } else if (mode == QLatin1String("shot") && args.size() == 3) {
        const QString folder = args[1];
        const QString theme = args[2];
        // `window` is captured by reference because it is still null here; startUp fills it in
        // later.
        watch = std::make_unique<FrameWatch>([&window, folder, theme](HomeScreen*) {
            base::runDetached(grab(QPointer<ZelqoApp>(window.get()), folder, theme),
                              QStringLiteral("[bench] "));
        });
        app.installEventFilter(watch.get());
        // A theme other than "dark" starts in light, while the file names carry the word as it was
        // given.
        base::runDetached(
            startUp(platformPaletteDark,
                    theme == QLatin1String("dark") ? ThemeMode::Dark : ThemeMode::Light, &window),
            QStringLiteral("[bench] "));
    } else {
        std::fprintf(stderr,
                     "usage: bench_startup_app prepare PHONE TOOL [CHATS MESSAGES UNREAD] | run | "
                     "shot FOLDER light|dark\n");
        return 2;
    }
    // The limit applies to all three modes and counts from just before the event loop starts.
    QTimer::singleShot(
        kGiveUpMs, [] { fail(QStringLiteral("no home screen with the member's chats in time")); });
    const int code = QApplication::exec();
    // Taken off first, so that events from the window's teardown no longer pass through the watch.
    app.removeEventFilter(watch.get());
    window.reset();
    return code;
}
