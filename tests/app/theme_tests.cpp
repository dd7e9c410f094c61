// The two themes, the stored theme mode, and the root view that follows it.

#include <QApplication>
#include <QPalette>

#include "app/shell_fixture.h"
#include "app/startup.h"
#include "app/zelqo_app.h"
#include "platform/fake_preferences_store.h"
#include "testing/wait.h"
#include "theme/app_theme.h"
#include "theme/system_appearance.h"
#include "theme/theme_controller.h"
#include "ui/navigator.h"
#include "widgets/app_logo.h"

namespace {

using shell_testing::ShellTest;
using testing_support::await;

// Spelled out here instead of taken from ThemeController::kPreferenceKey, so the tests fail if
// that key changes, which would lose the modes already stored.
constexpr char kKey[] = "zelqo_theme_mode";

class ThemeTest : public ShellTest {
protected:
    platform::FakePreferencesStore& prefs() { return *t.platform().preferences; }
    // Waits for the write to finish, so a controller loaded afterwards finds the value.
    void store(const QString& value) { await(prefs().setString(QString::fromLatin1(kKey), value)); }
};

TEST_F(ThemeTest, TheStoredModeIsReadOnceAtStart) {
    // Names match exactly: "DARK" and the unknown "sepia" fall back to light, just as an absent
    // value does.
    const struct {
        std::optional<QString> stored;
        ThemeMode mode;
    } cases[] = {
        {std::nullopt, ThemeMode::Light},           {QStringLiteral("light"), ThemeMode::Light},
        {QStringLiteral("dark"), ThemeMode::Dark},  {QStringLiteral("system"), ThemeMode::System},
        {QStringLiteral("DARK"), ThemeMode::Light}, {QStringLiteral("sepia"), ThemeMode::Light},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("(absent)")).toStdString());
        // Removes what the previous case stored; without this the absent case would depend on its
        // place in the list.
        await(prefs().remove(QString::fromLatin1(kKey)));
        if (c.stored) store(*c.stored);
        ThemeController controller;
        // A new controller is light until load() has finished, whatever is stored, so code that
        // shows a window first has to load before it.
        EXPECT_EQ(controller.mode(), ThemeMode::Light);
        await(controller.load());
        EXPECT_EQ(controller.mode(), c.mode);
    }
}

TEST_F(ThemeTest, SettingAModeStoresItAndAnEqualModeWritesNothing) {
    ThemeController controller;
    await(controller.load());
    QList<ThemeMode> told;
    QObject::connect(&controller, &ThemeController::modeChanged, &controller,
                     [&](ThemeMode m) { told.append(m); });
    // Counted after load(), so the comparison below covers the call to set() alone.
    const int writes = prefs().writeCount();
    await(controller.set(ThemeMode::Light));
    EXPECT_EQ(prefs().writeCount(), writes);
    EXPECT_TRUE(told.isEmpty());

    await(controller.set(ThemeMode::Dark));
    EXPECT_EQ(prefs().stringValue(QString::fromLatin1(kKey)), QStringLiteral("dark"));
    await(controller.set(ThemeMode::System));
    EXPECT_EQ(prefs().stringValue(QString::fromLatin1(kKey)), QStringLiteral("system"));
    // Two entries for three calls to set(): the first asked for light, which was already the mode,
    // and told nobody.
    EXPECT_EQ(told, (QList<ThemeMode>{ThemeMode::Dark, ThemeMode::System}));

    // Restored by the next start.
    ThemeController next;
    await(next.load());
    EXPECT_EQ(next.mode(), ThemeMode::System);
}

TEST_F(ThemeTest, AFailedWriteKeepsTheNewModeForThisRun) {
    ThemeController controller;
    // Makes the store refuse the write, so the dark mode seen below can come only from the
    // controller's own memory.
    prefs().setFailWrites(true);
    await(controller.set(ThemeMode::Dark));
    EXPECT_EQ(controller.mode(), ThemeMode::Dark);
    EXPECT_TRUE(controller.showsDark());
}

TEST_F(ThemeTest, SystemFollowsTheDesktopWhileRunning) {
    // Provided before the controller is made, with false for a light desktop, so that the test can
    // switch the desktop's preference later.
    auto system = std::make_shared<FixedSystemAppearance>(false);
    t.env().provide<SystemAppearance>(std::static_pointer_cast<SystemAppearance>(system));
    ThemeController controller;
    // Counts changes of what is shown, not of the mode: going from light to "system" on a light
    // desktop leaves it at 0, the desktop turning dark makes 1, and choosing light makes 2.
    int redraws = 0;
    QObject::connect(&controller, &ThemeController::appearanceChanged, &controller,
                     [&] { ++redraws; });
    await(controller.set(ThemeMode::System));
    EXPECT_FALSE(controller.showsDark());
    EXPECT_EQ(redraws, 0);  // light stays light
    system->setPrefersDark(true);
    EXPECT_TRUE(controller.showsDark());
    EXPECT_EQ(redraws, 1);
    await(controller.set(ThemeMode::Light));
    EXPECT_EQ(redraws, 2);
    system->setPrefersDark(false);  // not followed outside "system"
    EXPECT_EQ(redraws, 2);
}

TEST(AppTheme, BothThemesComeFromTheBrandGreen) {
    const ThemeData light = AppTheme::light();
    const ThemeData dark = AppTheme::dark();
    // rgba() packs a colour as alpha, red, green, blue, so the leading FF in these values means
    // fully opaque.
    EXPECT_EQ(light.colors.primary.rgba(), 0xFF007061u);
    EXPECT_EQ(light.style.brand.rgba(), 0xFF007061u);
    EXPECT_EQ(light.palette.color(QPalette::Window).rgba(), 0xFFF7F8F8u);
    EXPECT_FALSE(ui::Style::isDark(light.palette));
    EXPECT_EQ(dark.colors.primary.rgba(), 0xFF1A9385u);
    EXPECT_EQ(dark.palette.color(QPalette::Window).rgba(), 0xFF0B141Au);
    EXPECT_EQ(dark.palette.color(QPalette::Base).rgba(), 0xFF111B21u);
    EXPECT_EQ(dark.palette.color(QPalette::Text).rgba(), 0xFFE9EDEFu);
    EXPECT_TRUE(ui::Style::isDark(dark.palette));
    EXPECT_EQ(light.style.fontFamily, QStringLiteral("Inter"));
}

TEST(AppLogoView, ShowsTheAssetInARoundedSquare) {
    EXPECT_FALSE(AppLogo::image().isNull());
    EXPECT_EQ(AppLogo::image().size(), QSize(1024, 1024));
    AppLogo logo(130, true);
    EXPECT_EQ(logo.size(), QSize(130, 130));
    // Reads the drawn pixels. The corner may keep a little alpha from smooth edges, hence a limit
    // of 40 and not 0; 65 is half of 130, the centre.
    const QImage shown = logo.grab().toImage();
    // The corner is cut away; the centre shows the logo.
    EXPECT_LT(qAlpha(shown.pixel(1, 1)), 40);
    EXPECT_EQ(qAlpha(shown.pixel(65, 65)), 255);
}

TEST_F(ThemeTest, AStoredDarkModeShowsTheFirstFrameDarkAndAChangeKeepsTheRoute) {
    // Stored before prepareServices(), which loads the mode, so the root view is built dark and
    // the check holds even before show().
    store(QStringLiteral("dark"));
    await(prepareServices(StartupHooks{}));
    ZelqoApp app;
    app.resize(500, 800);
    EXPECT_TRUE(app.showsDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFF0B141Au);
    app.show();
    settle();
    app.navigator().finishTransition();
    // The splash must have given way to pairing before settings are pushed, or settings would lie
    // on the splash and the later route change would disturb the stack.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return app.navigator().patternAt(0) == QStringLiteral("/mac-link"); }));
    app.navigator().push(QStringLiteral("/settings"));
    app.navigator().finishTransition();
    // Kept to compare the widget itself: finding the same pointer after the change means the page
    // was recoloured in place, not built again.
    QWidget* settings = app.navigator().topPage();

    await(ThemeController::instance().set(ThemeMode::Light));
    EXPECT_FALSE(app.showsDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFFF7F8F8u);
    EXPECT_EQ(app.navigator().topPage(), settings);
    // The pairing page and the settings page on top of it.
    EXPECT_EQ(app.navigator().depth(), 2);
    EXPECT_EQ(ZelqoApp::kThemeAnimationMs, 200);
    EXPECT_EQ(app.windowTitle(), QStringLiteral("Zelqo"));
}

}  // namespace
