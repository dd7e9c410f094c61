// Pictures of the status viewer (mine, with the viewers sheet), compose, the image preview,
// status and last-seen privacy with the audience picker, my profile, my QR card, a peer's
// profile and information sheet, the blocked list and the photo choice, light and dark, for
// looking at; not a check. Run with
//   QT_QPA_PLATFORM=offscreen features_tests --gtest_also_run_disabled_tests
//       --gtest_filter='PeopleGallery.*' (ZELQO_SHOTS names the folder; /tmp/people-shots else)
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include "backend/firestore.h"
#include "base/async.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/statuses_repo.h"
#include "features/profile/my_qr_screen.h"
#include "features/profile/peer_info_sheet.h"
#include "features/profile/peer_profile_screen.h"
#include "features/profile/profile_row.h"
#include "features/profile/profile_screen.h"
#include "features/settings/audience_picker_screen.h"
#include "features/settings/blocked_users_screen.h"
#include "features/settings/last_seen_privacy_screen.h"
#include "features/settings/profile_photo_privacy_screen.h"
#include "features/settings/status_privacy_screen.h"
#include "features/status/status_compose_screen.h"
#include "features/status/status_image_preview_screen.h"
#include "features/status/status_viewer_screen.h"
#include "features/status/status_viewer_state.h"
#include "testing/shots.h"
#include "testing/test_environment.h"
#include "testing/wait.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/navigator.h"

using testing_support::await;
using testing_support::TestEnvironment;
using testing_support::waitUntil;

namespace {

// A flat 900 by 600 picture encoded as PNG in memory, so the gallery needs no image file on disk.
QByteArray scanPicture() {
    QImage image(900, 600, QImage::Format_RGB32);
    image.fill(QColor(0x30, 0x40, 0x50));
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return b.data();
}

// Pushes the page (or opens a sheet over a page) on a fresh window and saves both themes.
void shoot(TestEnvironment& who, const QString& name, const std::function<QWidget*()>& make,
           const std::function<void(QWidget*)>& then = {},
           const std::function<bool()>& ready = {}) {
    const testing_support::Shots shots(QStringLiteral("/tmp/people-shots"));
    auto scope = who.scope();
    // Everything inside runs once per theme with a new window and a new page, so make has to
    // return a fresh widget on each call and then is carried out twice.
    testing_support::forEachTheme([&](const QString& theme) {
        ui::Navigator nav;
        nav.resize(420, 760);
        nav.show();
        QWidget* page = make();
        (void)nav.pushPage(page);
        testing_support::pump(20);
        // Runs after the page is pushed and the loop pumped, since a sheet or dialog needs a page
        // that already sits in a window.
        if (then) then(page);
        testing_support::pump(20);
        // A condition that is not met fails the test but does not stop it: the picture is still
        // saved and shows how far the screen got.
        if (ready) {
            EXPECT_TRUE(waitUntil(ready)) << name.toStdString();
        }
        // The predicate is never true, so this is a plain pause that keeps events running until
        // the limit, giving loads and animations time to settle.
        waitUntil([] { return false; }, 300);
        // Ends a page transition that may still be running, so the picture does not catch the page
        // halfway in.
        nav.finishTransition();
        shots.save(name + u'-' + theme, &nav);
    });
}

}  // namespace

TEST(PeopleGallery, DISABLED_Screens) {
    TestEnvironment a;
    // Built from the first environment so that both members work on the same data: what one posts,
    // the other can view.
    TestEnvironment b(a);
    const QString ua = a.signIn(QStringLiteral("+15550000001"));
    const QString ub = b.signIn(QStringLiteral("+15550000002"));
    {
        auto s = a.scope();
        await(a.admin()
                  .doc("users/" + ua)
                  .set({{"phoneE164", "+15550000001"},
                        {"username", "asha"},
                        {"displayName", "Dr. Asha Rao"},
                        {"about", "Cardiology, AIIMS"},
                        {"institution", "AIIMS Delhi"},
                        {"verified", true},
                        {"createdAt", backend::Value::serverTimestamp()}}));
        await(a.admin()
                  .doc("users/" + ub)
                  .set({{"phoneE164", "+15550000002"},
                        {"username", "ben"},
                        {"displayName", "Dr. Ben Okafor"},
                        {"about", "Radiology"},
                        {"verified", true},
                        {"lastSeenAt", backend::Value::serverTimestamp()},
                        {"createdAt", backend::Value::serverTimestamp()}}));
    }
    // The order counts: index 0 is the text and index 1 the photo, and the viewer screens below
    // are opened by these indexes.
    QList<FsStatus> mine;
    {
        auto s = a.scope();
        mine << await(StatusesRepo::instance().postText(
            0xFF1565C0u, QStringLiteral("In theatre till 4 — page me for emergencies")));
        mine << await(
            StatusesRepo::instance().postImage(scanPicture(), QStringLiteral("Ward rounds done")));
    }
    {
        auto s = b.scope();
        await(StatusesRepo::instance().markViewed(mine[0].id));
        // Put straight into the first member's own blocked list, which gives the blocked-users
        // picture a row to show.
        await(b.admin()
                  .doc("users/" + ua + "/blocked/" + ub)
                  .set({{"blockedAt", backend::Value::serverTimestamp()}}));
    }
    {
        auto s = a.scope();
        // The copies in this list were returned before the other member viewed the first one, so
        // its viewer is filled in by hand; the viewer screens get this list.
        mine[0].viewedBy = {ub};
    }

    shoot(a, "status-viewer-mine", [&] { return new StatusViewerScreen(mine, ua, 0); });
    // The same page as before, with the sheet opened on top. The cast holds because make returns a
    // StatusViewerScreen.
    shoot(
        a, "status-viewers-sheet", [&] { return new StatusViewerScreen(mine, ua, 0); },
        [](QWidget* page) { static_cast<StatusViewerScreen*>(page)->showViewers(); });
    // Seen by the other member, starting at index 1, so this is someone else's photo and not one's
    // own text.
    shoot(b, "status-viewer-photo", [&] { return new StatusViewerScreen(mine, ua, 1); });
    shoot(a, "status-compose", [] { return new StatusComposeScreen; });
    shoot(a, "status-preview", [] { return new StatusImagePreviewScreen(scanPicture()); });
    // Bytes that no image format can read, to picture the preview of a file that can't be decoded.
    shoot(a, "status-preview-broken",
          [] { return new StatusImagePreviewScreen(QByteArray("not an image")); });
    shoot(a, "status-privacy", [] { return new StatusPrivacyScreen; });
    shoot(a, "last-seen-privacy", [] { return new LastSeenPrivacyScreen; });
    shoot(a, "audience-picker",
          [] { return new AudiencePickerScreen({}, QStringLiteral("Hide from…")); });
    shoot(a, "profile", [] { return new ProfileScreen; });
    // A name pasted past the limit, after "Save": the dialog back with the reason and the count.
    shoot(
        a, "profile-name-too-long", [] { return new ProfileScreen; },
        [](QWidget* page) {
            waitUntil([&] { return page->findChild<ProfileRow*>() != nullptr; });
            // The first row is the name, so the click opens the name dialog.
            page->findChild<ProfileRow*>()->click();
            QLineEdit* field = nullptr;
            // Searched from the window and not from the page, because the dialog need not be a
            // child of the page.
            waitUntil([&] { return (field = page->window()->findChild<QLineEdit*>()) != nullptr; });
            field->insert(
                QStringLiteral("Dr. Meera Nair, Consultant Cardiothoracic and Vascular Surgeon"));
            auto* dialog = page->window()->findChild<ui::Dialog*>();
            // Button 1 is "Save". The 62-character name is over the limit of 50, so it brings the
            // dialog back with the reason.
            dialog->button(1)->click();
        },
        [&] {
            // The condition gets no page, so it goes through all widgets of the application.
            // isVisible keeps out a label that exists but is not on screen.
            for (auto* label : QApplication::allWidgets()) {
                auto* l = qobject_cast<QLabel*>(label);
                if (l && l->isVisible() && l->text().contains(QStringLiteral("at most 50")))
                    return true;
            }
            return false;
        });
    shoot(a, "my-qr", [] { return new MyQrScreen; });
    shoot(a, "peer-profile", [&] { return new PeerProfileScreen(ub); });
    // An empty widget is enough as the page, since only the sheet over it matters.
    shoot(
        a, "peer-info-sheet", [] { return new QWidget; },
        [&](QWidget* page) {
            base::runDetached(showPeerInfoSheet(page, ub), QStringLiteral("[gallery] "));
        });
    shoot(a, "blocked-users", [] { return new BlockedUsersScreen; });
    shoot(a, "profile-photo-privacy", [] { return new ProfilePhotoPrivacyScreen; });
}
