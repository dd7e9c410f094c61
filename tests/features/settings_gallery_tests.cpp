// Pictures of every settings page, light and dark, for looking at; not a check. Run with
//   QT_QPA_PLATFORM=offscreen features_tests --gtest_also_run_disabled_tests
//       --gtest_filter='SettingsGallery.*' (ZELQO_SHOTS names the folder; /tmp/settings-shots else)
#include <functional>

#include "backend/firestore.h"
#include "core/preferences/app_prefs.h"
#include "core/preferences/notification_prefs.h"
#include "features/settings/account_screen.h"
#include "features/settings/app_lock_screen.h"
#include "features/settings/change_number_screen.h"
#include "features/settings/change_number_state.h"
#include "features/settings/chats_settings_screen.h"
#include "features/settings/link_device_scanner_screen.h"
#include "features/settings/linked_devices_screen.h"
#include "features/settings/notifications_settings_screen.h"
#include "features/settings/storage_data_screen.h"
#include "home_support.h"
#include "platform/fake_device_auth.h"
#include "platform/fake_qr_scanner.h"
#include "testing/shots.h"
#include "testing/wait.h"
#include "ui/navigator.h"

using testing_support::await;

namespace {

// Adds nothing to its base; it gives these pictures a suite name of their own for the filter to
// pick.
class SettingsGallery : public home_testing::HomeTest {};

}  // namespace

// GoogleTest passes over names that begin with DISABLED_ unless it is told to run them, which
// keeps this out of ordinary runs.
TEST_F(SettingsGallery, DISABLED_Pages) {
    const testing_support::Shots shots(QStringLiteral("/tmp/settings-shots"));
    await(AppPrefs::instance().init());
    await(NotificationPrefs::instance().load());
    // No biometrics but a device unlock, so the app lock page is drawn with its switch and not
    // with its note that locking is unsupported.
    t.platform().deviceAuth->setSupport(false, true, {});
    t.platform().qrScanner->setHasCamera(false);  // this desktop: screenshot or clipboard
    writeUser(me, {{"phoneE164", "+15550000001"},
                   {"username", "alice"},
                   {"displayName", "Alice Rao"},
                   {"about", "Consultant radiologist, on call tonight"}});
    {
        auto s = t.scope();
        // Times are taken back from the test's clock and not the wall clock, so the ages in the
        // pictures stay the same from run to run.
        await(t.admin()
                  .doc(QStringLiteral("users/%1/linked_devices/req1").arg(me))
                  .set({{"deviceName", "Windows PC"},
                        {"linkedAt", t.clock().now() - std::chrono::hours(3)}}));
        await(t.admin()
                  .doc(QStringLiteral("users/%1/push_tokens/tok1").arg(me))
                  .set({{"platform", "android"},
                        {"updatedAt", t.clock().now() - std::chrono::minutes(12)}}));
        // This token has no updatedAt, unlike the first, so the list is drawn with an entry of
        // unknown age as well.
        await(t.admin()
                  .doc(QStringLiteral("users/%1/push_tokens/tok2").arg(me))
                  .set({{"platform", "web"}}));
    }
    // Builders and not widgets: each page is wanted twice, once per theme, and must be constructed
    // after that theme is in force.
    const std::pair<QString, std::function<QWidget*()>> pages[] = {
        {QStringLiteral("account"), [] { return new AccountScreen; }},
        {QStringLiteral("app-lock"), [] { return new AppLockScreen; }},
        {QStringLiteral("chats"), [] { return new ChatsSettingsScreen; }},
        {QStringLiteral("storage"), [] { return new StorageDataScreen; }},
        {QStringLiteral("notifications"), [] { return new NotificationsSettingsScreen; }},
        {QStringLiteral("change-number"), [] { return new ChangeNumberScreen; }},
        {QStringLiteral("linked-devices"), [] { return new LinkedDevicesScreen; }},
        {QStringLiteral("scanner"), [] { return new LinkDeviceScannerScreen; }},
    };
    testing_support::forEachTheme([&](const QString& theme) {
        auto s = t.scope();
        // A fresh navigator for each theme, so nothing built under the earlier one is carried into
        // these pictures.
        openNavigator(QSize(420, 820));
        nav->go(QStringLiteral("/settings"));
        settle();
        testing_support::pump(20);
        // The hub is saved first, while nothing lies over it.
        shots.save(QStringLiteral("hub-%1").arg(theme), nav->window());
        for (const auto& [name, build] : pages) {
            nav->pushPage(build());
            settle();
            testing_support::pump(30);
            shots.save(QStringLiteral("%1-%2").arg(name, theme), nav->window());
            // Taken off again before the next one, so each page is pictured directly over the hub
            // and the stack does not grow.
            nav->pop();
            settle();
        }
    });
}
