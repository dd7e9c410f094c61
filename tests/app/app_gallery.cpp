// Renders the shell's views offscreen to PNG files, light and dark:
//   QT_QPA_PLATFORM=offscreen app_gallery <output folder>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

#include "features/splash/splash_screen.h"
#include "routes/app_router.h"
#include "testing/test_environment.h"
#include "testing/wait.h"
#include "theme/app_theme.h"
#include "ui/app_bar.h"
#include "ui/navigator.h"
#include "ui/style.h"
#include "widgets/liquid_glass_nav.h"
#include "widgets/persistent_nav_scaffold.h"

namespace {

// The widget is shown before the grab because the glass bar takes its backdrop only while visible,
// and pump() lets the events set off by showing run first.
void save(QWidget& w, const QString& path) {
    w.show();
    testing_support::pump(10);
    w.grab().save(path);
    w.hide();
}

// A settings-like list under the bar, so that the glass has something to blur.
QWidget* sampleBody() {
    auto* body = new QWidget;
    // A child widget does not paint a background by default; this one fills its own from the
    // palette.
    body->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(body);
    const QStringList rows = {
        "Account",  "Privacy",        "Chats", "Notifications",      "Storage and data",
        "App lock", "Linked devices", "Help",  "Invite a colleague", "About"};
    for (const QString& row : rows) {
        auto* label = new QLabel(row, body);
        label->setFont(ui::Style::font(16));
        label->setMinimumHeight(52);
        column->addWidget(label);
    }
    // The stretch takes up the spare height, so the rows stay together at the top.
    column->addStretch(1);
    return body;
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, which is when Qt picks its platform plugin. A value from
    // the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("app_gallery");
    QDir().mkpath(out);
    testing_support::TestEnvironment env;
    for (const bool dark : {false, true}) {
        // The theme is applied before the views are built, and each view's block ends before the
        // next theme comes.
        AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        {
            SplashScreen splash;
            splash.resize(420, 760);
            save(splash, out + QStringLiteral("/splash-") + suffix + QStringLiteral(".png"));
        }
        {
            PersistentNavScaffold scaffold(new ui::AppBar(QStringLiteral("Settings")), sampleBody(),
                                           -1);
            scaffold.resize(420, 760);
            save(scaffold, out + QStringLiteral("/scaffold-") + suffix + QStringLiteral(".png"));
        }
        {
            // The callbacks may be empty because the bar checks them before calling. The width of
            // 396 is what placement() gives in a 420 px page: 420 - 2 * 12.
            LiquidGlassBottomNav bar(LiquidGlassBottomNav::homeTabs(), 1, {}, {});
            bar.resize(396, LiquidGlassBottomNav::kBarHeight);
            save(bar, out + QStringLiteral("/nav-") + suffix + QStringLiteral(".png"));
        }
        {
            ui::Navigator nav;
            nav.resize(420, 760);
            appRouter().install(nav);
            nav.go(QStringLiteral("/chat"),
                   QVariantMap{{QStringLiteral("chatId"), QStringLiteral("c1")},
                               {QStringLiteral("title"), QStringLiteral("Dr Ann Lee")}});
            // Ends the page change at once, so that the picture does not catch it halfway.
            nav.finishTransition();
            save(nav, out + QStringLiteral("/placeholder-") + suffix + QStringLiteral(".png"));
            // The name decodes to a single blank, which leads to the link page's error.
            nav.go(QStringLiteral("/u/%20"));
            nav.finishTransition();
            nav.show();
            // The condition is never true, so this waits out its whole limit and gives the link
            // page time to show its error.
            testing_support::waitUntil([] { return false; }, 300);
            save(nav, out + QStringLiteral("/link-error-") + suffix + QStringLiteral(".png"));
        }
    }
    return 0;
}
