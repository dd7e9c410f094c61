// Pictures of the pairing screen, light and dark, for looking at; not a check. Run with
//   QT_QPA_PLATFORM=offscreen features_tests --gtest_also_run_disabled_tests
//       --gtest_filter='PairingGallery.*' (ZELQO_SHOTS names the folder; /tmp/shell-shots else)

#include "core/devices/unlink_notice.h"
#include "features/auth/mac_link_screen.h"
#include "features/auth/mac_link_state.h"
#include "signin_support.h"
#include "testing/shots.h"
#include "testing/wait.h"
#include "ui/navigator.h"

namespace {

class PairingGallery : public signin_testing::SignInTest {};

}  // namespace

TEST_F(PairingGallery, DISABLED_Pairing) {
    const testing_support::Shots shots(QStringLiteral("/tmp/shell-shots"));
    // Plain, then back here after the account let this computer go.
    for (const bool unlinked : {false, true}) {
        testing_support::forEachTheme([&](const QString& theme) {
            if (unlinked) UnlinkNotice::instance().noteEndedWhileClosed();
            ui::Navigator nav;
            nav.setResolver([](const QString& location,
                               const QVariant&) -> std::optional<ui::Route> {
                ui::Route route;
                route.args.location = location;
                route.args.pattern = location;
                route.build = [](const ui::RouteArgs&) -> QWidget* { return new MacLinkScreen(); };
                return route;
            });
            nav.resize(1000, 700);
            nav.show();
            nav.go(QStringLiteral("/mac-link"));
            nav.finishTransition();
            settle();
            auto* screen = qobject_cast<MacLinkScreen*>(nav.topPage());
            ASSERT_NE(screen, nullptr);
            testing_support::waitUntil(
                [&] { return screen->state().panel() == MacLinkPanel::Pairing; });
            testing_support::pump(20);
            shots.save(
                (unlinked ? QStringLiteral("pairing-unlinked-") : QStringLiteral("pairing-")) +
                    theme,
                &nav);
        });
    }
}
