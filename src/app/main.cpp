#include <qcoro/qcorotask.h>

#include <QApplication>
#include <QScreen>
#include <memory>

#include "app/startup.h"
#include "app/zelqo_app.h"
#include "base/async.h"
#include "base/environment.h"
#include "base/errors.h"
#include "base/log.h"
#include "platform/desktop_services.h"
#include "platform/instance_channel.h"
#include "ui/style.h"

namespace {

constexpr QSize kStartSize(1100, 720);

QCoro::Task<> startUp(QStringList arguments, bool platformPaletteDark,
                      std::unique_ptr<ZelqoApp>* window) {
    // A second launch gives its files to the instance already running and leaves.
    const QStringList locations = platform::InstanceChannel::locationsFromArguments(arguments);
    if (co_await platform::InstanceChannel::handOver(platform::InstanceChannel::defaultName(),
                                                     locations)) {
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
        base::log(QStringLiteral("[startup] cannot start: ") + base::errorText(e));
        QCoreApplication::exit(1);
        co_return;
    }
    *window = std::make_unique<ZelqoApp>();
    (*window)->resize(kStartSize);
    (*window)->show();
}

}  // namespace

int main(int argc, char** argv) {
    // The DICOM viewer's web engine shares the window's graphics contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelqo"));
    // The platform's own palette, before the program's theme replaces it.
    const bool platformPaletteDark = ui::Style::isDark(QGuiApplication::palette());
    base::Environment env;
    std::unique_ptr<ZelqoApp> window;
    base::runDetached(startUp(QApplication::arguments(), platformPaletteDark, &window),
                      QStringLiteral("[startup] "));
    const int code = QApplication::exec();
    window.reset();
    return code;
}
