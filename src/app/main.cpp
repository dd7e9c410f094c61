#include <qcoro/qcorotask.h>

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <memory>

#include "app/startup.h"
#include "app/startup_problem_window.h"
#include "app/test_probe.h"
#include "app/zelqo_app.h"
#include "base/async.h"
#include "base/environment.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/sandbox.h"
#include "features/viewers/dicom_viewer_module.h"
#include "media_room/gst_setup.h"
#include "platform/desktop_services.h"
#include "platform/instance_channel.h"
#include "ui/navigator.h"
#include "ui/navigator_key.h"
#include "ui/style.h"

namespace {

constexpr QSize kStartSize(1100, 720);
// After the window is up and has settled, the scan viewer's engine and page start, so that the
// first scan opened does not wait for them.
constexpr std::chrono::seconds kWarmViewerAfter{3};

// Links the program was given, opened over what shows; links it has no page for are left.
void openLinks(const QStringList& links) {
    ui::Navigator* navigator = ui::NavigatorKey::root().navigator();
    if (!navigator) return;
    for (const QString& link : links) {
        const QString location = linkLocation(link);
        if (location.isEmpty()) {
            base::log(QStringLiteral("[startup] no page for a link given to the program"));
            continue;
        }
        navigator->push(location);
    }
}

QCoro::Task<> startUp(QStringList arguments, bool platformPaletteDark,
                      std::unique_ptr<ZelqoApp>* window,
                      std::unique_ptr<StartupProblemWindow>* problem) {
    // A second launch gives its files to the instance already running and leaves.
    const QStringList locations = platform::InstanceChannel::locationsFromArguments(arguments);
    const QStringList links = platform::InstanceChannel::linksFromArguments(arguments);
    if (co_await platform::InstanceChannel::handOver(platform::InstanceChannel::defaultName(),
                                                     locations, links)) {
        QCoreApplication::exit(0);
        co_return;
    }
    try {
        platform::DesktopOptions options;
        options.startLocations = locations;
        options.instanceName = platform::InstanceChannel::defaultName();
        co_await startDesktopProgram(options, platformPaletteDark);

        // A desktop window has no orientation to hold; the rule only matters on small screens.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            (void)wantsPortraitOnly(QSizeF(screen->size()) * screen->devicePixelRatio(),
                                    screen->devicePixelRatio());
        }
    } catch (const std::exception& e) {
        // The event loop may not run yet: the window's Quit ends the program.
        base::log(QStringLiteral("[startup] cannot start: ") + base::errorText(e));
        *problem = std::make_unique<StartupProblemWindow>(base::errorText(e));
        QObject::connect(problem->get(), &StartupProblemWindow::quitRequested, qApp,
                         [] { QCoreApplication::exit(1); });
        (*problem)->show();
        co_return;
    }
    *window = std::make_unique<ZelqoApp>();
    ZelqoApp* app = window->get();
    app->resize(kStartSize);
    app->show();
    // Not in a sanitizer build: the engine's own libraries free objects through a base of another
    // size, which would end a program that never opens a scan.
    if (!base::Sandbox::kSanitizedBuild)
        QTimer::singleShot(kWarmViewerAfter, app, [] { (void)DicomViewerModule::warmUp(); });
    if (auto* channel = base::Environment::current().find<platform::InstanceChannel>()) {
        QObject::connect(channel, &platform::InstanceChannel::raiseRequested, app, [app] {
            app->setWindowState((app->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
            app->show();
            app->raise();
            app->activateWindow();
        });
        QObject::connect(channel, &platform::InstanceChannel::linksReceived, app, &openLinks);
    }
    openLinks(links);
}

}  // namespace

int main(int argc, char** argv) {
    media_room::shareAllocatorArenas();
    // The DICOM viewer's web engine needs a context shared by all windows, though it draws in
    // software: without one it crashes as it starts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelqo"));
    // The platform's own palette, before the program's theme replaces it.
    const bool platformPaletteDark = ui::Style::isDark(QGuiApplication::palette());
    base::Environment env;
    std::unique_ptr<ZelqoApp> window;
    std::unique_ptr<StartupProblemWindow> problem;
    std::unique_ptr<TestProbe> probe;
    if (const QString folder = TestProbe::folderFromEnvironment(); !folder.isEmpty())
        probe = std::make_unique<TestProbe>(folder);
    base::runDetached(startUp(QApplication::arguments(), platformPaletteDark, &window, &problem),
                      QStringLiteral("[startup] "));
    const int code = QApplication::exec();
    probe.reset();
    window.reset();
    problem.reset();
    return code;
}
