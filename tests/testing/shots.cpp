/*
 * Renders widgets and pages to PNG files in the light and the dark theme. page() hosts a page on a
 * temporary navigator and passes that to bothThemes(), which grabs and saves one picture inside
 * each step of forEachTheme().
 */
#include "testing/shots.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QWidget>
#include <utility>

#include "testing/transitions.h"
#include "testing/wait.h"
#include "theme/app_theme.h"
#include "ui/navigator.h"

namespace testing_support {

void applyTheme(const ThemeData& theme) {
    AppTheme::apply(theme);
    // Has to come after apply(), or the timings of the new theme would replace the zero set here.
    transitionsOff();
}

void forEachTheme(const std::function<void(const QString& theme)>& shot) {
    for (const auto& [name, data] : {std::pair{QStringLiteral("light"), AppTheme::light()},
                                     std::pair{QStringLiteral("dark"), AppTheme::dark()}}) {
        applyTheme(data);
        shot(name);
    }
    applyTheme(AppTheme::light());
}

Shots::Shots(const QString& fallbackFolder)
    : folder_(qEnvironmentVariable("ZELQO_SHOTS", fallbackFolder)) {
    // Creates missing parent folders as well; saving an image does not create any.
    QDir().mkpath(folder_);
}

void Shots::save(const QString& name, const QImage& picture) const {
    picture.save(folder_ + u'/' + name + QStringLiteral(".png"));
}

void Shots::save(const QString& name, QWidget* widget) const {
    save(name, widget->grab().toImage());
}

void Shots::bothThemes(const QString& stem, const std::function<QImage()>& grab) const {
    forEachTheme([&](const QString& theme) {
        // Lets events queued by the theme change run before the picture is taken.
        pump(10);
        save(stem + u'-' + theme, grab());
    });
}

void Shots::bothThemes(const QString& stem, QWidget* widget) const {
    bothThemes(stem, [widget] { return widget->grab().toImage(); });
}

void Shots::page(const QString& stem, QWidget* page, const std::function<bool()>& ready,
                 QSize size) const {
    ui::Navigator nav;
    nav.resize(size);
    nav.show();
    (void)nav.pushPage(page);
    pump(20);
    if (ready) {
        // A time-out marks the test as failed but does not stop it, so the pictures are still
        // saved and show how far the page got.
        EXPECT_TRUE(waitUntil(ready)) << stem.toStdString();
    }
    pump(20);
    bothThemes(stem, &nav);
}

}  // namespace testing_support
