// The settings pages against the embedded backend: the texts they derive, the hub's actions,
// the account's way out, the app lock switch, the bulk chat actions, the cache, the change
// of number, linked computers and the pairing scanner.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include "backend/auth.h"
#include "backend/backend.h"
#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "core/contacts/contact_book.h"
#include "core/devices/device_link_service.h"
#include "core/devices/linked_devices_repo.h"
#include "core/devices/unlink_notice.h"
#include "core/firestore/chat_bulk_actions.h"
#include "core/firestore/fs_user.h"
#include "core/firestore/users_repo.h"
#include "core/preferences/app_prefs.h"
#include "core/preferences/notification_prefs.h"
#include "features/auth/mac_link_screen.h"
#include "features/chat/widgets/chat_avatar.h"
#include "features/home_support.h"
#include "features/profile/peer_profile_screen.h"
#include "features/profile/profile_screen.h"
#include "features/settings/account_actions.h"
#include "features/settings/account_screen.h"
#include "features/settings/account_state.h"
#include "features/settings/app_lock_screen.h"
#include "features/settings/app_lock_setting_state.h"
#include "features/settings/audience_picker_screen.h"
#include "features/settings/audience_picker_state.h"
#include "features/settings/cache_folders.h"
#include "features/settings/change_number_state.h"
#include "features/settings/last_seen_privacy_screen.h"
#include "features/settings/link_device_scanner_screen.h"
#include "features/settings/link_device_scanner_state.h"
#include "features/settings/linked_devices_screen.h"
#include "features/settings/linked_devices_state.h"
#include "features/settings/notifications_settings_screen.h"
#include "features/settings/privacy_choice_state.h"
#include "features/settings/settings_profile_card.h"
#include "features/settings/settings_screen.h"
#include "features/settings/settings_texts.h"
#include "features/settings/settings_tile.h"
#include "features/settings/storage_data_state.h"
#include "features/settings/switch_tile.h"
#include "features/settings/toggle_switch.h"
#include "platform/desktop_device_auth.h"
#include "platform/desktop_url_launcher.h"
#include "platform/fake_contacts_provider.h"
#include "platform/fake_device_auth.h"
#include "platform/fake_qr_scanner.h"
#include "platform/fake_url_launcher.h"
#include "platform/password_prompt_dialog.h"
#include "platform/qr_code.h"
#include "platform/qr_painter.h"
#include "routes/app_router.h"
#include "testing/shots.h"
#include "testing/wait.h"
#include "theme/app_theme.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/navigator.h"
#include "ui/snack_bar.h"
#include "ui/snack_bar_host.h"
#include "widgets/liquid_glass_nav.h"

namespace {

using home_testing::HomeTest;
using testing_support::await;
namespace texts = settings_texts;

// Turns whole seconds since the epoch into the microseconds DateTime takes: 1'800'000'000 becomes
// 1'800'000'000'000'000, well within 64 bits.
base::DateTime at(qint64 seconds) {
    return base::DateTime::fromMicrosecondsSinceEpoch(seconds * 1000000);
}

// --- derived texts

TEST(SettingsTexts, SizesAgesAndLabels) {
    // Sizes go by steps of 1024, with one decimal for KB and MB and two for GB. The unit is chosen
    // before rounding: 1048575 is still below 1 MB, and 1048575 / 1024 = 1023.999 is written as
    // 1024.0 KB. An absent size means it is still being measured, which differs from an empty
    // cache of 0 B.
    const std::pair<std::optional<qint64>, const char*> sizes[] = {
        {std::nullopt, "Measuring…"},
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.00 GB"},
    };
    for (const auto& [size, text] : sizes)
        EXPECT_EQ(texts::formatBytes(size), QString::fromUtf8(text));

    // A fixed moment in January 2027, so the ages below do not depend on the day the test runs.
    const base::DateTime now = at(1'800'000'000);
    EXPECT_EQ(texts::relativeAge(std::nullopt, now), QStringLiteral("recently"));
    // The last second of "just now": a full minute would begin counting in minutes.
    EXPECT_EQ(texts::relativeAge(at(1'800'000'000 - 59), now), QStringLiteral("just now"));
    EXPECT_EQ(texts::relativeAge(at(1'800'000'000 + 300), now),
              QStringLiteral("just now"));  // a clock ahead
    // Ages are cut down, not rounded: 3599 / 60 = 59.98 gives 59 minutes, and just below, 6 days
    // and 23 hours give 6 d.
    EXPECT_EQ(texts::relativeAge(at(1'800'000'000 - 3599), now), QStringLiteral("59 min ago"));
    EXPECT_EQ(texts::relativeAge(at(1'800'000'000 - (6 * 86400 + 23 * 3600)), now),
              QStringLiteral("6 d ago"));
    // From seven whole days on the text is no longer an age counted back from now.
    EXPECT_FALSE(
        texts::relativeAge(at(1'800'000'000 - 7 * 86400), now).endsWith(QStringLiteral("ago")));

    EXPECT_EQ(texts::ttlLabel(0), QStringLiteral("Off — messages never auto-delete"));
    // 168 hours is 7 × 24 and has a label in days; 48 has none and is given in hours as it stands.
    EXPECT_EQ(texts::ttlLabel(168), QStringLiteral("7 days"));
    EXPECT_EQ(texts::ttlLabel(48), QStringLiteral("48 hours"));
    // A stored value the code does not know still gets a label, and the fallback differs: everyone
    // for last seen, contacts for status.
    EXPECT_EQ(texts::lastSeenLabel(QStringLiteral("weird")), QStringLiteral("Everyone"));
    EXPECT_EQ(texts::statusPrivacyLabel(QStringLiteral("weird")), QStringLiteral("My contacts"));
    EXPECT_EQ(texts::unlockMethodLabel({}, QStringLiteral("Login password")),
              QStringLiteral("Login password"));
    // The fingerprint names the method although the weak kind comes first in the list, so the
    // order given does not decide.
    EXPECT_EQ(texts::unlockMethodLabel(
                  {platform::BiometricKind::weak, platform::BiometricKind::fingerprint}, {}),
              QStringLiteral("Fingerprint"));
    EXPECT_EQ(texts::devicePlatform(QStringLiteral("linux")).label, QStringLiteral("Linux"));
    EXPECT_EQ(texts::devicePlatform(QStringLiteral("linux")).glyph, ui::Glyph::Laptop);
    // An unknown platform shows its stored name as it is, with the general devices glyph.
    EXPECT_EQ(texts::devicePlatform(QStringLiteral("unknown")).label, QStringLiteral("unknown"));
    EXPECT_EQ(texts::devicePlatform(QStringLiteral("unknown")).glyph, ui::Glyph::Devices);

    // A linked computer: which one this is, its platform, its age and the minute it was linked.
    EXPECT_EQ(texts::linkedComputerSubtitle(false, std::nullopt, std::nullopt, now),
              QStringLiteral("Linked recently"));
    const QString recent = texts::linkedComputerSubtitle(true, QStringLiteral("windows"),
                                                         at(1'800'000'000 - 300), now);
    // The parts come in a fixed order: which computer, platform, age, and the exact time in
    // brackets. 300 seconds make 5 minutes.
    EXPECT_TRUE(recent.startsWith(QStringLiteral("This device · Windows · Linked 5 min ago (")))
        << recent.toStdString();
    EXPECT_TRUE(recent.endsWith(u')'));
    const QString earlier = texts::linkedComputerSubtitle(false, QStringLiteral("windows"),
                                                          at(1'800'000'000 - 360), now);
    // section(u'(', 1) is what follows the first bracket. The two links are 60 seconds apart, so
    // the bracketed times must differ by a minute; that is what tells same-named computers apart.
    EXPECT_NE(recent.section(u'(', 1), earlier.section(u'(', 1));
    const QString old = texts::linkedComputerSubtitle(false, QStringLiteral("macos"),
                                                      at(1'800'000'000 - 30 * 86400), now);
    EXPECT_TRUE(old.startsWith(QStringLiteral("Mac · Linked "))) << old.toStdString();
    EXPECT_FALSE(old.contains(QStringLiteral("ago")));
    // Thirty days before the fixed moment falls in mid-December 2026, so the date shows a year
    // other than that of `now`.
    EXPECT_TRUE(old.contains(QStringLiteral("2026, "))) << old.toStdString();  // with the time
}

TEST(SettingsTexts, ProfileCardFallsBackFromNameToHandle) {
    // The title is the display name, then the handle, then an invitation to add a name; the fields
    // are filled in step by step below to meet each case.
    FsUser user;
    EXPECT_EQ(texts::profileTitle(std::nullopt), QStringLiteral("Add your name"));
    EXPECT_EQ(texts::profileSubtitle(std::nullopt), QStringLiteral("Available"));
    user.username = QStringLiteral("rao");
    // Blanks alone count as no text, so the subtitle falls back to "Available"; further down " On
    // call " shows that surrounding blanks are cut off.
    user.about = QStringLiteral("   ");
    EXPECT_EQ(texts::profileTitle(user), QStringLiteral("@rao"));
    EXPECT_EQ(texts::profileSubtitle(user), QStringLiteral("@rao · Available"));
    user.displayName = QStringLiteral("Dr Rao");
    user.about = QStringLiteral(" On call ");
    EXPECT_EQ(texts::profileTitle(user), QStringLiteral("Dr Rao"));
    EXPECT_EQ(texts::profileSubtitle(user), QStringLiteral("@rao · On call"));
    EXPECT_TRUE(
        texts::inviteText(QString(), QStringLiteral("Radiologists"),
                          QStringLiteral("https://x.example"))
            .contains(QStringLiteral("Find me at @ or install the app: https://x.example")));
}

TEST(SettingsTexts, FailureMessagesByTheErrorsWords) {
    // The answer is picked by words found in the error, and their order matters: "not-found:
    // expired" holds two of them and has to be read as not found. The third row has no code at all
    // and is recognised by "expired" alone. An error with none of the words is quoted after
    // "Couldn't link:".
    const std::pair<const char*, const char*> links[] = {
        {"not-found: expired", "No device is waiting for that code."},
        {"deadline-exceeded", "That code expired — generate a new one on the other computer."},
        {"the request expired", "That code expired — generate a new one on the other computer."},
        {"permission-denied", "Pairing code did not match."},
        {"failed-precondition", "That request was already used."},
        {"boom", "Couldn't link: boom"},
    };
    for (const auto& [error, text] : links)
        EXPECT_EQ(texts::linkFailure(QString::fromUtf8(error)), QString::fromUtf8(text));
    // A code with words of its own wins over the message that came with it, here "x". For another
    // code the message is shown as given, and with an empty message the code itself is put in
    // brackets.
    EXPECT_EQ(texts::numberChangeFailure(QStringLiteral("invalid-verification-code"),
                                         QStringLiteral("x")),
              QStringLiteral("Wrong code. Tap Resend and try again."));
    EXPECT_EQ(texts::numberChangeFailure(QStringLiteral("quota"), QString()),
              QStringLiteral("Failed (quota)."));
    EXPECT_EQ(texts::numberChangeFailure(QStringLiteral("quota"), QStringLiteral("Slow down")),
              QStringLiteral("Slow down"));
}

// --- the hub and the account page

class SettingsTest : public HomeTest {
protected:
    // A navigator whose start route has already moved on (the splash replaces the stack
    // once the session is restored, and would take a page pushed over it along).
    void openSettled() {
        openNavigator();
        // Waits for the first page of the stack to be something other than the start route "/"; a
        // page pushed earlier would be lost with it.
        waitFor([&] { return nav->patternAt(0) != QStringLiteral("/"); });
        settle();
    }
    // The hub at "/settings" on a settled navigator; null when the route shows something else.
    SettingsScreen* openHub() {
        openSettled();
        nav->go(QStringLiteral("/settings"));
        settle();
        // The cast gives null when a different page ended up on top, which is why callers assert
        // on the result before using it.
        return qobject_cast<SettingsScreen*>(nav->topPage());
    }
    // Puts a page on a newly opened navigator and hands it back under its own type, so a test can
    // go on with that page's accessors. As the navigator is opened anew each time, a page shown by
    // an earlier call is not to be used after the next one.
    template <typename Page>
    Page* show(Page* page) {
        openSettled();
        nav->pushPage(page);
        settle();
        return page;
    }
    backend::local::LocalBackend& backend() { return t.backend(); }
    void writeAdmin(const QString& path, const backend::Fields& fields) {
        // The scope has to be open before the document is reached and stay open until the write
        // has been awaited.
        auto scope = t.scope();
        await(t.admin().doc(path).set(fields));
    }
    // Signed in as me; the pairing screen that follows a sign-out signs in anonymously.
    bool signedInAsMe() {
        // Asks for my uid in particular, not just for some user: an anonymous sign-in also counts
        // as a current user.
        const auto user = backend().auth().currentUser();
        return user && user->uid == me;
    }
    bool exists(const QString& path) {
        auto scope = t.scope();
        return await(t.admin().doc(path).get()).exists();
    }
};

TEST_F(SettingsTest, HubSupportFallsBackToMailThenOpensTheSupportChat) {
    auto* hub = openHub();
    ASSERT_NE(hub, nullptr);
    // The card first shows its fallback texts; waiting for the name means the user's document has
    // arrived before the tile is clicked.
    ASSERT_TRUE(
        waitFor([&] { return hub->profileCard()->title() == QStringLiteral("Alice Rao"); }));

    // No usernames/admin document exists yet, so there is no one to chat with and the tile falls
    // back to mail.
    hub->tile(QStringLiteral("Help & support"))->click();
    ASSERT_TRUE(waitFor([&] { return !t.platform().urlLauncher->opened().isEmpty(); }));
    EXPECT_EQ(t.platform().urlLauncher->opened().first().scheme(), QStringLiteral("mailto"));
    // Still just the hub: the mail program was started without a page being pushed.
    EXPECT_EQ(nav->depth(), 1);

    const QString support =
        addUser(QStringLiteral("+15550100000"), QStringLiteral("  "), QStringLiteral("admin"));
    // The support account is found through this document, which maps the handle to a uid. With it
    // in place the same tile opens a chat.
    writeAdmin(QStringLiteral("usernames/admin"), {{"uid", support}});
    hub->tile(QStringLiteral("Help & support"))->click();
    ASSERT_TRUE(waitFor([&] { return nav->depth() == 2; }));
    EXPECT_EQ(nav->patternAt(1), QStringLiteral("/chat"));
}

// With no support account and no mail program, the hub says how to reach support instead of
// doing nothing.
TEST_F(SettingsTest, HubSupportSaysSoWhenNeitherChatNorMailCanOpen) {
    auto* hub = openHub();
    ASSERT_NE(hub, nullptr);
    // Closes the second way: nothing was written under usernames/admin, and now a mailto address
    // cannot be opened either.
    t.platform().urlLauncher->setUnopenableScheme(QStringLiteral("mailto"));
    hub->tile(QStringLiteral("Help & support"))->click();
    // The clock moves on past "Opening support chat…" and the gap after it.
    ASSERT_TRUE(waitFor([&] {
        // Snack bars follow the test's clock, so it is moved 200 ms at each poll; with the clock
        // standing still the first message would stay and the awaited one would not get its turn.
        t.advance(std::chrono::milliseconds(200));
        return snackText().startsWith(QStringLiteral("Support can't"));
    }));
    EXPECT_TRUE(t.platform().urlLauncher->opened().isEmpty());
    EXPECT_EQ(nav->depth(), 1);
}

// What the window shows at a point of `widget` (its own pixels blended over what lies under it).
QColor shownAt(QWidget* widget, QPoint point) {
    const QPoint inWindow = widget->mapTo(widget->window(), point);
    // The whole window is grabbed, not the widget, because a translucent line or fill has its
    // final colour only over what lies beneath it.
    return widget->window()->grab().toImage().pixelColor(inWindow);
}

TEST_F(SettingsTest, DividersAndTheAvatarPlaceholderStayQuietInBothThemes) {
    const struct {
        const char* name;
        ThemeData theme;
        // Bounds on a scale from 0 to 255: the light theme's fill must stay at 200 or above and
        // the dark theme's at 90 or below, so neither stands out against its page.
        int avatarMin, avatarMax;  // lightness of the picture-less avatar's fill
    } themes[] = {
        {"light", AppTheme::light(), 200, 255},
        {"dark", AppTheme::dark(), 0, 90},
    };
    const QString colleague = addUser(QStringLiteral("+15550100001"), QStringLiteral("Ben Okafor"),
                                      QStringLiteral("ben"));
    for (const auto& c : themes) {
        SCOPED_TRACE(c.name);
        // Applied before the hub is opened, so this round's pages are built in the theme they are
        // measured in.
        AppTheme::apply(c.theme);
        auto* hub = openHub();
        ASSERT_NE(hub, nullptr);
        auto* line = hub->findChild<QWidget*>(QStringLiteral("settings_divider"));
        ASSERT_NE(line, nullptr);
        const QColor rule = shownAt(line, QPoint(line->width() / 2, 0));
        // Four pixels below the line's top, outside the line itself, which gives the background it
        // is drawn on.
        const QColor under = shownAt(line, QPoint(line->width() / 2, 4));
        const int contrast = std::abs(rule.lightness() - under.lightness());
        // Quiet has two sides: below 4 the line cannot be seen, above 50 it draws the eye. A rule
        // of 225 on a ground of 250 differs by 25 and passes.
        EXPECT_GE(contrast, 4) << "the divider vanishes";
        EXPECT_LE(contrast, 50) << "the divider glares: " << rule.name().toStdString();

        auto* avatar = hub->profileCard()->findChild<ChatAvatar*>();
        ASSERT_NE(avatar, nullptr);
        // Inside the circle, clear of the person mark in its middle.
        const QColor fill = shownAt(avatar, QPoint(avatar->width() / 2, avatar->height() / 8));
        EXPECT_GE(fill.lightness(), c.avatarMin) << fill.name().toStdString();
        EXPECT_LE(fill.lightness(), c.avatarMax) << fill.name().toStdString();

        // The big placeholders of my profile and of a colleague's are as quiet.
        for (const bool mine : {true, false}) {
            SCOPED_TRACE(mine ? "my profile" : "peer profile");
            // The two branches return different page types; the cast gives the conditional a
            // common one. Both come through show(), which opens the navigator anew, so `hub` and
            // `line` are done with by now.
            QWidget* page = mine ? static_cast<QWidget*>(show(new ProfileScreen))
                                 : show(new PeerProfileScreen(colleague));
            ChatAvatar* big = nullptr;
            // The single = is meant: the pointer is stored and tested at once, and the wait goes
            // on until the page has made its avatar.
            ASSERT_TRUE(waitFor([&] { return (big = page->findChild<ChatAvatar*>()); }));
            settle();
            const QColor shown = shownAt(big, QPoint(big->width() / 2, big->height() / 8));
            EXPECT_GE(shown.lightness(), c.avatarMin) << shown.name().toStdString();
            EXPECT_LE(shown.lightness(), c.avatarMax) << shown.name().toStdString();
        }
    }
    // The theme and the style sheet belong to the whole application; they are put back so that
    // tests running later start from the light look.
    AppTheme::apply(AppTheme::light());
    qApp->setStyleSheet(QString());
}

// The hub's floating tab bar is kept clear: a snack bar shows above it, not over it.
TEST_F(SettingsTest, ASnackBarOnTheHubSitsAboveItsTabBar) {
    auto* hub = openHub();
    ASSERT_NE(hub, nullptr);
    auto* tabs = hub->findChild<LiquidGlassBottomNav*>();
    ASSERT_NE(tabs, nullptr);
    // The comparison below would mean little for a hidden tab bar, whose position says nothing
    // about what the user sees.
    ASSERT_TRUE(tabs->isVisible());
    ui::SnackBarHost::of(hub).showMessage(QStringLiteral("Invite copied to clipboard"));
    settle();
    ui::SnackBar* bar = ui::SnackBarHost::of(hub).currentBar();
    ASSERT_NE(bar, nullptr);
    // y grows downwards, so the bar's lower edge must not be greater than the tab bar's upper
    // edge. Both are mapped into the navigator because they have different parents.
    EXPECT_LE(bar->mapTo(nav.get(), QPoint(0, bar->height())).y(),
              tabs->mapTo(nav.get(), QPoint(0, 0)).y());
}

TEST_F(SettingsTest, SignOutNeedsAnExplicitYes) {
    auto* hub = openHub();
    ASSERT_NE(hub, nullptr);
    // Set to true so that the check after the sign-out proves the mark was cleared and not simply
    // absent from the start.
    await(t.platform().preferences->setBool(QString::fromLatin1(UsersRepo::kWasSignedInKey), true));
    hub->tile(QStringLiteral("Sign out"))->click();
    settle();
    ASSERT_NE(qobject_cast<ui::Dialog*>(topOverlay()), nullptr);
    // Popping closes the dialog without an answer, as a tap outside it might; that has to count as
    // a no.
    nav->pop();  // dismissed: neither button
    settle();
    EXPECT_TRUE(signedInAsMe());

    hub->tile(QStringLiteral("Sign out"))->click();
    settle();
    // The dialog's button 1 is the one that confirms; the linked computer test further down uses 0
    // to decline.
    answerDialog(1);
    ASSERT_TRUE(waitFor([&] { return !signedInAsMe(); }));
    EXPECT_FALSE(UsersRepo::wasSignedInBefore());
    // The settings page must not stay at the bottom of the stack once there is no member for it to
    // show.
    EXPECT_TRUE(waitFor([&] { return nav->patternAt(0) != QStringLiteral("/settings"); }));
}

TEST_F(SettingsTest, DeletingTheAccountRemovesWhatThePageSays) {
    // Four records hang on the account: its own document, the claim on its handle, a push token
    // and a linked computer. The three besides the user's document are seeded here, since a check
    // for absence proves nothing about what was not there before.
    writeAdmin(QStringLiteral("usernames/alice"), {{"uid", me}});
    writeAdmin(QStringLiteral("users/") + me + QStringLiteral("/push_tokens/tok1"),
               {{"platform", "ios"}});
    writeAdmin(QStringLiteral("users/") + me + QStringLiteral("/linked_devices/req1"),
               {{"deviceName", "Desk"}});
    {
        auto scope = t.scope();
        await(t.platform().preferences->setBool(QString::fromLatin1(UsersRepo::kWasSignedInKey),
                                                true));
        await(t.platform().preferences->setString(QString::fromLatin1(UsersRepo::kSessionIdKey),
                                                  QStringLiteral("s1")));
    }
    auto* page = show(new AccountScreen);
    page->tile(QStringLiteral("Delete my account"))->click();
    settle();
    answerDialog(1);
    // The sign-out is the last visible sign of the deletion, so the stores are inspected after it.
    ASSERT_TRUE(waitFor([&] { return !signedInAsMe(); }));
    for (const QString& path :
         {QStringLiteral("users/") + me, QStringLiteral("usernames/alice"),
          QStringLiteral("users/") + me + QStringLiteral("/push_tokens/tok1"),
          QStringLiteral("users/") + me + QStringLiteral("/linked_devices/req1")}) {
        EXPECT_FALSE(exists(path)) << path.toStdString();
    }
    // Asks whether the key exists, not what it holds: a stored false would also read as not signed
    // in but would leave a trace of the account.
    EXPECT_FALSE(
        t.platform().preferences->contains(QString::fromLatin1(UsersRepo::kWasSignedInKey)));
    EXPECT_FALSE(t.platform().preferences->contains(QString::fromLatin1(UsersRepo::kSessionIdKey)));
    // The sign-in account itself is gone as well, not just the documents that belonged to it.
    EXPECT_FALSE(backend().localAuth().account(me).has_value());
}

TEST_F(SettingsTest, DeletionRefusedForAnOldSignInKeepsEverything) {
    // Ten minutes make the sign-in too old for a deletion, which asks for a recent one.
    t.advance(std::chrono::minutes(10));
    auto* page = show(new AccountScreen);
    page->tile(QStringLiteral("Delete my account"))->click();
    settle();
    answerDialog(1);
    ASSERT_TRUE(waitFor([&] {
        return snackText() == QStringLiteral("Sign out and back in, then try Delete again.");
    }));
    EXPECT_TRUE(signedInAsMe());
    // The user's document must survive the refusal: a deletion that began with the data would
    // leave a member signed in to an emptied account.
    EXPECT_TRUE(exists(QStringLiteral("users/") + me));
}

// A contact's row in the "hide from" picker ticks wherever it is tapped, not only on its box.
TEST_F(SettingsTest, APickerRowTicksWhereverItIsTapped) {
    const QString colleague = addUser(QStringLiteral("+15550100001"), QStringLiteral("Ben Okafor"),
                                      QStringLiteral("ben"));
    t.platform().contacts->setPermission(platform::ContactsPermission::granted,
                                         platform::ContactsPermission::granted);
    // The phone book entry has the same number as the colleague's account; that match is what
    // turns a device contact into a member to pick.
    t.platform().contacts->setContacts(
        {platform::DeviceContact{QStringLiteral("Ben"), {QStringLiteral("+15550100001")}}});
    {
        auto scope = t.scope();
        // The picker lists what the contact book knows, so the book is filled before the page is
        // built.
        ASSERT_TRUE(await(ContactBook::instance().syncIfAllowed()));
    }
    auto* page = show(new AudiencePickerScreen({}, QStringLiteral("Hide from…")));
    QCheckBox* box = nullptr;
    // Each box has the contact's uid as its object name, which makes it possible to find one row
    // among several.
    ASSERT_TRUE(waitFor([&] { return (box = page->findChild<QCheckBox*>(colleague)); }));
    auto* name = box->parentWidget()->findChild<QLabel*>();
    ASSERT_NE(name, nullptr);
    // The click goes to the name label beside the box. Without the row handling it, the label
    // would take the click and the box would stay as it was.
    QTest::mouseClick(name, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page->state().selection() == QStringList{colleague}; }));
}

// --- app lock

class AppLockSettingTest : public SettingsTest {
protected:
    platform::FakeDeviceAuth& auth() { return *t.platform().deviceAuth; }
    AppLockScreen* open() {
        // The preferences are loaded before the page is built, so that its switch starts from the
        // stored choice.
        await(AppPrefs::instance().init());
        auto* page = show(new AppLockScreen);
        settle();
        return page;
    }
};

// Two optionals, one in the other: the outer one says whether the prompt has answered yet, the
// inner one holds the password or nothing for a cancel. With a single one, "still open" and
// "cancelled" would look alike. The target must live until the prompt has answered, since it is
// written after the co_await.
QCoro::Task<> askPassword(std::optional<std::optional<QString>>* answer) {
    *answer = co_await platform::PasswordPromptDialog::ask(
        QStringLiteral("Authenticate to enable App lock"), QStringLiteral("demo"), false);
}

// The prompt is a window of its own, so it is looked for among the application's top level
// widgets; null means that none is open.
platform::PasswordPromptDialog* openPrompt() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* prompt = qobject_cast<platform::PasswordPromptDialog*>(w)) return prompt;
    }
    return nullptr;
}

// This desktop's own password prompt hands back what was typed once Unlock is pressed and
// nothing when cancelled; it resumes its caller from the event loop, after it has closed.
TEST(PasswordPromptTest, UnlockHandsBackTheTypedPasswordAndCancelNothing) {
    for (const bool unlock : {true, false}) {
        SCOPED_TRACE(unlock ? "unlock" : "cancel");
        std::optional<std::optional<QString>> answer;
        QCoro::Task<> asking = askPassword(&answer);
        platform::PasswordPromptDialog* prompt = nullptr;
        ASSERT_TRUE(testing_support::waitUntil([&] { return (prompt = openPrompt()); }));
        // Typed in both rounds, so the cancelled one shows that a password already entered is
        // dropped.
        prompt->field()->setText(QStringLiteral("Ward4-Night!"));
        auto* buttons = prompt->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(unlock ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        // The click does not set the answer on the spot; the asking coroutine goes on from the
        // event loop, which this wait keeps turning.
        ASSERT_TRUE(testing_support::waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer,
                  unlock ? std::optional<QString>(QStringLiteral("Ward4-Night!")) : std::nullopt);
        // The next round takes the first prompt it finds, so this one has to be gone by then.
        EXPECT_TRUE(testing_support::waitUntil([&] { return openPrompt() == nullptr; }));
    }
}

TEST_F(AppLockSettingTest, TheSwitchShowsWhereTheDeviceHasItsOwnUnlockAndNamesIt) {
    // Second argument true, no biometric kinds: the device can be unlocked, though without a
    // finger or a face. The subtitle then names the pin or passcode.
    auth().setSupport(false, true, {});
    AppLockScreen* page = open();
    // isVisibleTo asks whether the row would show if the page did, so the result does not hang on
    // the window's own state.
    EXPECT_TRUE(page->switchRow()->isVisibleTo(page));
    EXPECT_FALSE(page->unsupportedNote()->isVisibleTo(page));
    EXPECT_EQ(page->switchRow()->subtitle(), QStringLiteral("Will use device pin / passcode"));

    // With neither kind of unlock the row and the note change places, so that one of the two
    // explains the page.
    auth().setSupport(false, false, {});
    AppLockScreen* none = open();
    EXPECT_FALSE(none->switchRow()->isVisibleTo(none));
    EXPECT_TRUE(none->unsupportedNote()->isVisibleTo(none));
}

TEST_F(AppLockSettingTest, OnOnlyAfterAnUnlockAndAStoredChoice) {
    auth().setSupport(true, true, {platform::BiometricKind::face});
    AppLockScreen* page = open();
    // Three clicks follow, one for each way it can go: the unlock refused, the unlock given but
    // the choice not stored, and both in order.
    auth().setAnswer(false);
    page->lockSwitch()->click();
    settle();
    EXPECT_FALSE(AppPrefs::instance().appLockEnabled());
    EXPECT_FALSE(page->lockSwitch()->isChecked());
    // A single request shows that the prompt was really asked, and asked once, before the switch
    // fell back.
    ASSERT_EQ(auth().requests().size(), 1);
    EXPECT_EQ(auth().requests().first().reason, QStringLiteral("Authenticate to enable App lock"));

    auth().setAnswer(true);
    // The unlock now succeeds while the write fails. The switch has to go back to off, as
    // otherwise it would promise a lock that the next start knows nothing of.
    t.platform().preferences->setFailWrites(true);
    page->lockSwitch()->click();
    ASSERT_TRUE(waitFor([&] { return !snackText().isEmpty(); }));
    EXPECT_FALSE(page->lockSwitch()->isChecked());
    EXPECT_FALSE(AppPrefs::instance().appLockEnabled());

    t.platform().preferences->setFailWrites(false);
    page->lockSwitch()->click();
    ASSERT_TRUE(waitFor([&] { return AppPrefs::instance().appLockEnabled(); }));
    EXPECT_TRUE(page->lockSwitch()->isChecked());
    // Counted before switching off, so that the comparison afterwards shows that no further prompt
    // was asked for.
    const int prompts = auth().requests().size();
    page->lockSwitch()->click();  // off asks nothing
    ASSERT_TRUE(waitFor([&] { return !AppPrefs::instance().appLockEnabled(); }));
    EXPECT_EQ(auth().requests().size(), prompts);
}

// The page names what this desktop asks for, and shows the check while it runs: the switch
// row says "Checking…" and takes no second click until the prompt has answered.
TEST_F(AppLockSettingTest, TheTextsNameTheLoginPasswordAndTheCheckShowsWhileItRuns) {
    // Replaces the fake with the real desktop implementation, given a prompt that answers nothing
    // at once, so the page takes its words from what the desktop itself reports.
    t.env().provide<platform::DeviceAuth>(std::make_shared<platform::DesktopDeviceAuth>(
        platform::PamConfig{},
        [](QString, bool) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }));
    AppLockScreen* desktop = open();
    // The three texts are read whether or not they are showing, so the result does not depend on
    // which of them this machine would display.
    for (const QString& said : {desktop->introLine()->text(), desktop->unsupportedNote()->text(),
                                desktop->switchRow()->subtitle()}) {
        EXPECT_FALSE(said.contains(QLatin1String("fingerprint"), Qt::CaseInsensitive))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("face"), Qt::CaseInsensitive))
            << said.toStdString();
    }
    EXPECT_TRUE(desktop->introLine()->text().contains(QLatin1String("login password")));
}

TEST_F(AppLockSettingTest, TheSwitchRowSaysCheckingWhileThePromptRuns) {
    auth().setSupport(false, true, {});
    AppLockScreen* page = open();
    // On hold, the fake keeps the request open until release(), which makes the short time of the
    // check long enough to look at.
    auth().setHold(true);
    page->lockSwitch()->click();
    settle();
    EXPECT_EQ(page->switchRow()->subtitle(), QStringLiteral("Checking…"));
    EXPECT_FALSE(page->switchRow()->isEnabled());
    // The row is disabled by now, so this click must not get through; the single request below
    // confirms it.
    page->lockSwitch()->click();  // no second prompt
    settle();
    EXPECT_EQ(auth().requests().size(), 1);
    auth().release(true);
    ASSERT_TRUE(waitFor([&] { return AppPrefs::instance().appLockEnabled(); }));
    // Once the prompt has answered, the row takes its usual subtitle back and can be clicked
    // again.
    EXPECT_EQ(page->switchRow()->subtitle(), QStringLiteral("Will use device pin / passcode"));
    EXPECT_TRUE(page->switchRow()->isEnabled());
}

// "System notification settings" is offered only where the desktop has them, and opens them.
TEST_F(SettingsTest, SystemNotificationSettingsAreOfferedOnlyWhereTheyExist) {
    await(NotificationPrefs::instance().load());
    // A launcher that cannot open this scheme stands for a desktop without such a settings page,
    // and the row is left out.
    t.platform().urlLauncher->setUnopenableScheme(QStringLiteral("app-settings"));
    auto* none = show(new NotificationsSettingsScreen);
    settle();
    EXPECT_FALSE(none->systemSettingsRow()->isVisibleTo(none));

    // A new launcher without that restriction is provided. The test keeps its own pointer to it,
    // so it can read afterwards what was opened.
    auto fresh = std::make_shared<platform::FakeUrlLauncher>();
    t.env().provide<platform::UrlLauncher>(fresh);
    auto* page = show(new NotificationsSettingsScreen);
    settle();
    ASSERT_TRUE(page->systemSettingsRow()->isVisibleTo(page));
    page->systemSettingsRow()->click();
    ASSERT_TRUE(waitFor([&] { return !fresh->opened().isEmpty(); }));
    EXPECT_EQ(fresh->opened().first().scheme(), QStringLiteral("app-settings"));

    // This desktop's own lookup finds the desktop's settings program on the path, or none.
    QTemporaryDir bin;
    // An empty folder as the whole search path: no program is found, and the result is empty and
    // not a command that would fail later.
    EXPECT_FALSE(platform::DesktopUrlLauncher::notificationSettingsCommand({bin.path()}));
    const QString program = bin.filePath(QStringLiteral("gnome-control-center"));
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    // The file is made executable before the second lookup, as a program on the path would be. The
    // command is then its full path followed by the panel's name.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(platform::DesktopUrlLauncher::notificationSettingsCommand({bin.path()}),
              (QStringList{program, QStringLiteral("notifications")}));
}

// "Sync contacts" on a computer without a phone book says why in this desktop's terms and
// asks for no permission.
TEST_F(SettingsTest, SyncContactsWithoutAPhoneBookAsksForNothing) {
    // Set before the hub is opened, so the tile meets a computer that has no contacts to read.
    t.platform().contacts->setHasPhoneBook(false);
    auto* hub = openHub();
    ASSERT_NE(hub, nullptr);
    hub->tile(QStringLiteral("Sync contacts"))->click();
    ASSERT_TRUE(
        waitFor([&] { return snackText().startsWith(QStringLiteral("This computer has")); }));
    EXPECT_TRUE(snackText().contains(QStringLiteral("on your phone")));
    EXPECT_FALSE(snackText().contains(QStringLiteral("Allow")));
    // A permission prompt would be pointless here, since granting it could not bring up a phone
    // book; the count shows that none was raised.
    EXPECT_EQ(t.platform().contacts->requestCount(), 0);
}

TEST_F(SettingsTest, NotificationSwitchesGoInertWithTheMaster) {
    await(NotificationPrefs::instance().load());
    auto* page = show(new NotificationsSettingsScreen);
    ASSERT_EQ(page->dependents().size(), 6);
    // In the order in which the page lists its switches; the third is the one that starts off, so
    // a page that simply turned them all on would be noticed.
    const QList<bool> defaults{true, true, false, true, true, true};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(page->dependents()[i]->toggle()->isChecked(), defaults[i]);

    // Switching the master off changes what the six show, not what they store: they go inert and
    // look off.
    page->master()->toggle()->click();
    settle();
    for (SwitchTile* tile : page->dependents()) {
        EXPECT_TRUE(tile->isInert());
        EXPECT_FALSE(tile->toggle()->isChecked());
    }
    page->dependents()[0]->toggle()->click();  // inert: nothing changes
    // The stored choice for messages is still on although its switch shows off; that is what lets
    // the loop at the end find the old settings again.
    EXPECT_TRUE(NotificationPrefs::instance().messages().value());
    page->master()->toggle()->click();
    settle();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(page->dependents()[i]->toggle()->isChecked(), defaults[i]);
}

// --- bulk chat actions

class BulkActionsTest : public SettingsTest {
protected:
    // A direct chat of Alice and Bob with `mine` messages from Alice and `theirs` from Bob.
    QString seedChat(const QString& chatId, int mine, int theirs) {
        const QString bob = bobUid();
        // Opened after bobUid() has returned, and kept until the last batch has been committed.
        auto scope = t.scope();
        backend::Array members{me, bob};
        await(t.admin()
                  .doc(QStringLiteral("chats/") + chatId)
                  .set({{"type", "direct"}, {"memberIds", members}}));
        // n runs on across the batches while i counts within one, so ids and senders continue
        // where the last batch stopped.
        int n = 0;
        while (n < mine + theirs) {
            backend::WriteBatch batch = t.admin().batch();
            // At most 500 writes go into one batch, the limit well known from Firestore: 1200 and
            // 7 messages make batches of 500, 500 and 207.
            for (int i = 0; i < 500 && n < mine + theirs; ++i, ++n) {
                // The first `mine` messages are from Alice and the rest from Bob; with 1200 and 7,
                // numbers 0 to 1199 are hers.
                const QString sender = n < mine ? me : bob;
                // The number is padded to five digits, so message 12 becomes m00012 and the ids
                // sort in the order of sending.
                batch.set(t.admin().doc(QStringLiteral("chats/%1/messages/m%2")
                                            .arg(chatId)
                                            .arg(n, 5, 10, QChar(u'0'))),
                          {{"senderId", sender},
                           {"body", QStringLiteral("hello %1").arg(n)},
                           {"type", "text"}});
            }
            await(batch.commit());
        }
        return chatId;
    }
    int count(const QString& chatId, const QString& sender, bool deleted) {
        auto scope = t.scope();
        const backend::QuerySnapshot all =
            await(t.admin().collection(QStringLiteral("chats/%1/messages").arg(chatId)).get());
        int n = 0;
        for (const backend::DocumentSnapshot& d : all.docs()) {
            // The flag and the body have to agree: a message counts as deleted only with isDeleted
            // set and its body gone, and as kept only with neither. One that was flagged but still
            // holds its text falls out of both counts and so shows up as a wrong total. Seeded
            // messages have no isDeleted field, which reads as false.
            if (d.get(QStringLiteral("senderId")).toString() == sender &&
                d.get(QStringLiteral("isDeleted")).toBool() == deleted &&
                d.get(QStringLiteral("body")).isNull() == deleted)
                ++n;
        }
        return n;
    }
};

TEST_F(BulkActionsTest, ClearingAllDeletesOnlyMyOwnMessagesPastOneBatch) {
    bob();
    // More than two batches' worth from Alice, so the deletion has to go on past its first batch;
    // Bob's seven lie in the same chat to show that they are spared.
    seedChat(QStringLiteral("c1"), 1200, 7);
    seedChat(QStringLiteral("c2"), 3, 0);
    // The wait is given a longer limit than usual, as more than a thousand messages are rewritten.
    const ChatBulkActions::Outcome outcome =
        await(ChatBulkActions::instance().deleteAllMyMessages(), 60000);
    // 1200 from the first chat and 3 from the second; Bob's 7 are not in the sum.
    EXPECT_EQ(outcome.count, 1203);
    EXPECT_EQ(outcome.chats, 2);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_EQ(count(QStringLiteral("c1"), me, true), 1200);
    EXPECT_EQ(count(QStringLiteral("c1"), bobUid(), false), 7);
    // Already deleted ones are not counted again.
    EXPECT_EQ(await(ChatBulkActions::instance().deleteAllMyMessages()).count, 0);
}

TEST_F(BulkActionsTest, ArchiveAndMuteCountTheChatsWritten) {
    // With no chats yet the action has nothing to write and reports 0 instead of failing.
    EXPECT_EQ(await(ChatBulkActions::instance().archiveAll()).count, 0);
    bob();
    seedChat(QStringLiteral("c1"), 1, 0);
    seedChat(QStringLiteral("c2"), 0, 1);
    // The second chat holds no message of Alice's, yet it counts: these actions go by membership
    // and not by who has written.
    EXPECT_EQ(await(ChatBulkActions::instance().archiveAll()).count, 2);
    const base::DateTime until = at(1'900'000'000);
    EXPECT_EQ(await(ChatBulkActions::instance().muteAllUntil(until)).count, 2);
    auto scope = t.scope();
    // Both choices sit in the member's own document under the chat, so Bob's view of the same chat
    // is not touched. The later mute has to leave the earlier archive mark in place.
    const backend::DocumentSnapshot mine =
        await(t.admin().doc(QStringLiteral("chats/c2/members/") + me).get());
    EXPECT_TRUE(mine.get(QStringLiteral("isArchived")).toBool());
    EXPECT_EQ(mine.get(QStringLiteral("mutedUntil")).asTimestamp()->toDateTime(), until);
}

// --- the cache

TEST(CacheFolders, EmptyingSparesLinksTheirTargetsAndOpenFiles) {
    QTemporaryDir root;
    const QString mine = root.filePath(QStringLiteral("tmp"));
    const QString other = root.filePath(QStringLiteral("other-program"));
    QDir().mkpath(mine + QStringLiteral("/voice/nested"));
    QDir().mkpath(other);
    // The file is closed when the lambda returns, so its full size is on disk before it is
    // measured.
    const auto write = [](const QString& path, int bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
    };
    write(mine + QStringLiteral("/a.bin"), 100);
    write(mine + QStringLiteral("/voice/nested/b.m4a"), 50);
    write(mine + QStringLiteral("/voice/recording.m4a"), 10);
    write(other + QStringLiteral("/keep.txt"), 1000);
    // One link to a file and one to a folder, both pointing outside the cache; following either
    // would reach another program's data.
    ASSERT_TRUE(
        QFile::link(other + QStringLiteral("/keep.txt"), mine + QStringLiteral("/link.txt")));
    ASSERT_TRUE(QFile::link(other, mine + QStringLiteral("/linked-folder")));
    // 100 + 50 + 10 bytes. The 1000 bytes behind the links are not part of the sum.
    EXPECT_EQ(cache_folders::sumDir(mine), 160);

    QFile recording(mine + QStringLiteral("/voice/recording.m4a"));
    // Kept open until the end of the test, which is what puts the recording among the files in
    // use.
    ASSERT_TRUE(recording.open(QIODevice::ReadOnly));
    // Taken while the recording is open and handed on to empty(), which spares what is in the set.
    const QSet<QString> inUse = cache_folders::openFiles();
    // The set holds canonical paths; a plain path would fail to match if the temporary folder is
    // itself reached through a link.
    EXPECT_TRUE(inUse.contains(QFileInfo(recording.fileName()).canonicalFilePath()));
    cache_folders::empty(mine, inUse);

    EXPECT_TRUE(QFile::exists(mine + QStringLiteral("/voice/recording.m4a")));
    // Its folder goes once it is empty, while "voice" above it has to stay for the recording still
    // in it.
    EXPECT_FALSE(QFile::exists(mine + QStringLiteral("/voice/nested")));
    EXPECT_FALSE(QFile::exists(mine + QStringLiteral("/a.bin")));
    // The links themselves are left as well, and the file behind one of them is checked next.
    EXPECT_TRUE(QFileInfo(mine + QStringLiteral("/link.txt")).isSymLink());
    EXPECT_TRUE(QFile::exists(other + QStringLiteral("/keep.txt")));
    // What is left to count is the open recording of 10 bytes.
    EXPECT_EQ(cache_folders::sumDir(mine), 10);
}

// The storage page counts and clears what its row names, what was opened: received media on
// its way to the album and photos waiting to be sent are neither counted nor cleared.
TEST_F(SettingsTest, TheMediaCacheLeavesOutSavesAndSendsUnderWay) {
    auto scope = t.scope();
    const QString temporary = t.platform().folders->temporary();
    StorageDataState state;
    await(state.refresh());
    // The size before the test's own files, so that the check below measures the difference.
    // Should there be no size after the refresh, -1 makes that check fail.
    const qint64 before = state.size().value_or(-1);
    // This one returns the path, so it checks with EXPECT: an ASSERT needs a function that returns
    // nothing.
    const auto write = [&](const QString& relative, int bytes) {
        const QString path = temporary + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
        return path;
    };
    // One file for each kind of folder: opened from a chat, being saved to the album, waiting to
    // be sent. Their sizes differ widely, so a wrong total tells which of them slipped in.
    const QString opened = write(QStringLiteral("office/report.pdf"), 300);
    const QString saving = write(QStringLiteral("autosave/run-a1/m1/auto-clip.mp4"), 50'000);
    const QString sending = write(QStringLiteral("outgoing/ward-x1.jpg"), 7'000);
    await(state.refresh());
    // Just the 300 bytes of the opened report are added, not the 57,000 of the other two.
    EXPECT_EQ(state.size(), std::optional<qint64>(before + 300));

    // clear() gives back an error text or nothing; nothing means that it worked.
    EXPECT_EQ(await(state.clear()), std::nullopt);
    EXPECT_FALSE(QFile::exists(opened));
    EXPECT_TRUE(QFile::exists(saving));
    EXPECT_TRUE(QFile::exists(sending));
    await(state.refresh());
    // Zero although two files still lie in the temporary folder: size and clearing cover the same
    // set of files.
    EXPECT_EQ(state.size(), std::optional<qint64>(0));
}

// --- change of number

TEST_F(SettingsTest, ChangeOfNumberVerifiesAndWritesOnlyTheNumberTheCodeWentTo) {
    ChangeNumberState state;
    // Too short to be a number, so it is turned down before a code is sent and the state does not
    // stay busy.
    state.setNumberText(QStringLiteral("55500"));
    await(state.sendCode());
    EXPECT_EQ(state.message(), QStringLiteral("Enter a valid phone number"));
    EXPECT_FALSE(state.busy());

    // Name, region and dialling code: the "1" and the digits below make +15550009999.
    ui::Country us{QStringLiteral("United States"), QStringLiteral("US"), QStringLiteral("1")};
    state.setCountry(us);
    state.setNumberText(QStringLiteral("5550009999"));  // the test account with its fixed code
    await(state.sendCode());
    ASSERT_TRUE(waitFor([&] { return state.codeSent(); }));
    // The countdown to the next resend begins when the code has gone out, not when it is asked
    // for.
    EXPECT_EQ(state.secondsLeft(), ChangeNumberState::kResendSeconds);
    // Frozen: another country or number now changes nothing that is verified or written.
    state.setCountry(
        ui::Country{QStringLiteral("India"), QStringLiteral("IN"), QStringLiteral("91")});
    state.setNumberText(QStringLiteral("9812345678"));
    // The number stays the one the code was sent to. If it followed the field, a code sent to one
    // number could confirm another.
    EXPECT_EQ(state.e164(), QStringLiteral("+15550009999"));
    // Moved on second by second, so the countdown gets each of its ticks until a resend is open
    // again.
    for (int i = 0; i < ChangeNumberState::kResendSeconds; ++i) t.advance(std::chrono::seconds(1));
    EXPECT_EQ(state.secondsLeft(), 0);

    // Five digits are caught before any check with the backend; the six zeros after them have the
    // right length and are refused as a wrong code.
    state.setCodeText(QStringLiteral("12345"));
    await(state.verifyCode());
    EXPECT_EQ(state.message(), QStringLiteral("Enter all 6 digits"));
    state.setCodeText(QStringLiteral("000000"));
    await(state.verifyCode());
    ASSERT_TRUE(waitFor([&] { return !state.busy(); }));
    EXPECT_EQ(state.message(), QStringLiteral("Wrong code. Tap Resend and try again."));

    QString changed;
    // Connected before the right code is given, since the signal comes once and would be missed
    // afterwards.
    QObject::connect(&state, &ChangeNumberState::numberChanged, &state,
                     [&](const QString& e164) { changed = e164; });
    // The countdown stands at 0, so this second request goes out as a resend to the frozen number.
    await(state.sendCode());
    ASSERT_TRUE(waitFor([&] { return !state.busy(); }));
    // The blanks around the code are dropped, as after pasting it; the length is judged on the six
    // digits.
    state.setCodeText(QStringLiteral(" 123456 "));
    await(state.verifyCode());
    ASSERT_TRUE(waitFor([&] { return !changed.isEmpty(); }));
    EXPECT_EQ(changed, QStringLiteral("+15550009999"));
    // The number lives in two places, the sign-in and the user's document, and both must have
    // changed.
    EXPECT_EQ(backend().auth().currentUser()->phoneNumber, QStringLiteral("+15550009999"));
    auto scope = t.scope();
    EXPECT_EQ(await(t.admin().doc(QStringLiteral("users/") + me).get())
                  .get(QStringLiteral("phoneE164"))
                  .toString(),
              QStringLiteral("+15550009999"));
}

// The account page follows a change of number without being opened again: on the computer
// that made it, and on another computer of the account, whose sign-in still carries the
// number it started with.
TEST_F(SettingsTest, TheAccountPageFollowsAChangeOfNumberHereAndOnAnotherComputer) {
    // Shares the store of `t` but has a sign-in of its own, like a second computer of the same
    // member.
    testing_support::TestEnvironment other(t);
    std::unique_ptr<AccountScreen> there;
    {
        auto scope = other.scope();
        // The same phone number leads to the same account, which the whole test rests on.
        ASSERT_EQ(other.signIn(QStringLiteral("+15550000001")), me);
        // Constructed while the other scope is in force, so this page belongs to the other
        // computer. It is never shown; its state and tiles can be read without a window.
        there = std::make_unique<AccountScreen>();
    }
    auto scope = t.scope();
    auto* page = show(new AccountScreen);
    ASSERT_TRUE(waitFor([&] { return page->state().number() == QLatin1String("+15550000001"); }));
    EXPECT_NE(page->tile(QStringLiteral("+15550000001")), nullptr);
    EXPECT_EQ(there->state().number(), QStringLiteral("+15550000001"));

    // The number is changed through the state alone, without its page, so nothing but the stores
    // can tell the account pages about it.
    ChangeNumberState change;
    change.setCountry(
        ui::Country{QStringLiteral("United States"), QStringLiteral("US"), QStringLiteral("1")});
    change.setNumberText(QStringLiteral("5550009999"));  // the test account with its fixed code
    await(change.sendCode());
    ASSERT_TRUE(waitFor([&] { return change.codeSent(); }));
    bool changed = false;
    QObject::connect(&change, &ChangeNumberState::numberChanged, &change, [&] { changed = true; });
    change.setCodeText(QStringLiteral("123456"));
    await(change.verifyCode());
    ASSERT_TRUE(waitFor([&] { return changed; }));

    // The tile is found by the number it shows, so finding the new one and missing the old one
    // proves that it was relabelled and not added to.
    EXPECT_TRUE(waitFor([&] { return page->tile(QStringLiteral("+15550009999")) != nullptr; }));
    EXPECT_EQ(page->tile(QStringLiteral("+15550000001")), nullptr);
    // The other computer's sign-in still has the old number; the new one can reach it just through
    // the user's document.
    EXPECT_TRUE(waitFor([&] { return there->state().number() == QLatin1String("+15550009999"); }));
    EXPECT_NE(there->tile(QStringLiteral("+15550009999")), nullptr);
    {
        // The page is destroyed under the scope it was built in, and before the environment it
        // belongs to.
        auto otherScope = other.scope();
        there.reset();
    }
}

// A computer whose own copy of the last-seen choice is stale (never chosen here: "Everyone")
// shows the account's, the one others are served; its copy follows; and choosing "My contacts
// except…" there keeps the account's list instead of writing an empty one over it.
TEST_F(SettingsTest, LastSeenPrivacyShowsAndChangesTheAccountsChoice) {
    const QString colleague =
        addUser(QStringLiteral("+15550000002"), QStringLiteral("Bob Lee"), QStringLiteral("bob"));
    // The account says "nobody" and also keeps a list of exceptions that this mode does not use.
    // The list is what must not be lost below.
    writeUser(me, {{"phoneE164", "+15550000001"},
                   {"username", "alice"},
                   {"displayName", "Alice Rao"},
                   {"lastSeenPrivacy", "nobody"},
                   {"lastSeenPrivacyExcept", QStringList{colleague}}});
    auto scope = t.scope();
    AppPrefs& prefs = AppPrefs::instance();
    await(prefs.init());
    // Makes sure that the two really differ at the start; if they agreed, the test could not tell
    // which of them the page shows.
    ASSERT_EQ(prefs.lastSeenPrivacy(), QStringLiteral("everyone"));

    auto* account = show(new AccountScreen);
    ASSERT_TRUE(waitFor([&] {
        return account->tile(QStringLiteral("Last seen & online"))->subtitle() ==
               QLatin1String("Nobody");
    }));

    // Pushed onto the navigator already open; show() would open a new one and take the account
    // page away.
    auto* page = new LastSeenPrivacyScreen;
    nav->pushPage(page);
    settle();
    // The account's choice is still being fetched while the state is busy; reading the mode
    // earlier could give the stale copy.
    ASSERT_TRUE(waitFor([&] { return !page->state().isBusy(); }));
    EXPECT_EQ(page->state().mode(), QStringLiteral("nobody"));
    EXPECT_EQ(page->state().list(QStringLiteral("except")), QStringList{colleague});
    // Loading the page has also brought this computer's copy into line, both the mode and the
    // list.
    EXPECT_EQ(prefs.lastSeenPrivacy(), QStringLiteral("nobody"));
    EXPECT_EQ(prefs.lastSeenPrivacyExcept(), QStringList{colleague});

    // Changes the mode without giving a list, so what is written as the list has to come from what
    // was loaded.
    page->state().choose(QStringLiteral("contacts_except"));
    const QString path = QStringLiteral("users/") + me;
    // The write goes on after choose() has returned, so the document is read again until the new
    // mode is there.
    ASSERT_TRUE(waitFor([&] {
        return await(t.admin().doc(path).get()).get(QStringLiteral("lastSeenPrivacy")) ==
               backend::Value("contacts_except");
    }));
    EXPECT_EQ(await(t.admin().doc(path).get()).get(QStringLiteral("lastSeenPrivacyExcept")),
              backend::Value(QStringList{colleague}));
    EXPECT_EQ(prefs.lastSeenPrivacy(), QStringLiteral("contacts_except"));
    // The picker opens on the account's list.
    AudiencePickerScreen* picker = nullptr;
    // Choosing this mode leads on to the picker, which opens a little later; until then another
    // page is on top and the cast gives null.
    ASSERT_TRUE(waitFor([&] {
        picker = qobject_cast<AudiencePickerScreen*>(nav->topPage());
        return picker != nullptr;
    }));
    EXPECT_EQ(picker->state().selection(), QStringList{colleague});
}

// --- linked computers and the scanner

// A second computer on the same store that waits on the pairing screen.
class PairingTest : public SettingsTest {
protected:
    // The session is started under the desk's scope and so belongs to the desk, the computer
    // asking to be linked; `t` is the member's side, which approves.
    PairingTest() : desk(t) {
        {
            auto scope = desk.scope();
            session.emplace(await(DeviceLinkService::instance().startSession()));
        }
        mine.emplace(t.env());  // the newest environment would be the current one
    }
    // The session ends first, while `mine` is still in force. Left to the members' own order,
    // which is the reverse of their declaration, `mine` would go before it.
    ~PairingTest() override { session.reset(); }
    bool deskSignedInAs(const QString& uid) {
        auto scope = desk.scope();
        const auto user = desk.backend().auth().currentUser();
        return user && user->uid == uid;
    }
    // The desktop reads its approved request and signs in with the token, as its screen does.
    void deskCompletes() {
        auto scope = desk.scope();
        const backend::DocumentSnapshot request = await(session->request().get());
        // An approval has to come first: until then the request has no token to sign in with. A
        // failure here ends this helper alone, not the test that called it.
        ASSERT_EQ(request.get(QStringLiteral("status")).toString(), QStringLiteral("approved"));
        await(DeviceLinkService::instance().completeWithToken(
            request.get(QStringLiteral("customToken")).toString()));
    }

    // `desk` stands before the session because it is built first and has to outlive it.
    testing_support::TestEnvironment desk;
    std::optional<DeviceLinkSession> session;
    std::optional<base::Environment::Scope> mine;
};

TEST_F(PairingTest, AScreenshotOfTheQrNamesTheDeviceAndApprovesItAfterAYes) {
    // The pairing QR as the other computer draws it, saved as a picture.
    const std::optional<platform::QrCode> code = platform::QrCode::encode(session->qrText());
    ASSERT_TRUE(code.has_value());
    // The code takes up 320 of the 400 pixels, which leaves a white margin of 40 on each side, as
    // a reader needs a quiet border to find it.
    QImage shot(400, 400, QImage::Format_RGB32);
    shot.fill(Qt::white);
    {
        // The painter's block ends before the picture is saved; a picture is complete once its
        // painter has finished.
        QPainter p(&shot);
        platform::QrPainter::paint(p, QRectF(40, 40, 320, 320), *code, platform::QrStyle{});
    }
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("shot.png"));
    ASSERT_TRUE(shot.save(png));
    // Queued in advance as the answer of the file chooser, so the click below opens no real
    // dialog.
    t.platform().fileChooser->queue(platform::PickedFile{png, QStringLiteral("shot.png")});

    // Without a camera the page offers to open a picture in its place; that is where the button
    // comes from.
    t.platform().qrScanner->setHasCamera(false);
    auto* page = show(new LinkDeviceScannerScreen);
    ASSERT_NE(page->openImageButton(), nullptr);
    page->openImageButton()->click();
    ASSERT_TRUE(waitFor([&] { return qobject_cast<ui::Dialog*>(topOverlay()) != nullptr; }));
    // The state stays busy while the question is open, which is what makes the next capture fall
    // away and not raise a second question.
    EXPECT_TRUE(page->state().busy());
    page->onDetect({session->qrText()});  // a second capture meanwhile is dropped
    answerDialog(1);
    ASSERT_TRUE(waitFor(
        [&] { return snackText() == QStringLiteral("Device linked. It will sign in now."); }));

    deskCompletes();
    EXPECT_TRUE(deskSignedInAs(me));
    // The record of the linked computer has the request's own id, so later steps can find one from
    // the other.
    EXPECT_TRUE(
        exists(QStringLiteral("users/%1/linked_devices/%2").arg(me, session->request().id())));
}

TEST_F(PairingTest, UnlinkingSignsTheComputerOutAndItsSessionDoesNotComeBack) {
    {
        auto scope = t.scope();
        // Approved through the service directly, without the scanner: the member's side gives both
        // the code and the request it belongs to.
        await(DeviceLinkService::instance().approve(session->code(), session->request().id()));
    }
    deskCompletes();
    ASSERT_TRUE(deskSignedInAs(me));

    auto* page = show(new LinkedDevicesScreen);
    ASSERT_TRUE(waitFor([&] { return page->computerRows().size() == 1; }));
    // Listed under the name it asked with: this machine's host and system.
    const QString name =
        DeviceLinkService::desktopName(QSysInfo::machineHostName(), QSysInfo::prettyProductName());
    // Its platform is this computer's own.
    const QString system = texts::devicePlatform(DeviceLinkService::thisPlatform()).label;
#if defined(Q_OS_LINUX)
    EXPECT_EQ(system, QStringLiteral("Linux"));
#endif
    // A row is the name, a bar, then the subtitle. This page is the member's own, so the computer
    // is listed without the "This device" mark.
    EXPECT_TRUE(page->computerRows().first().startsWith(name + u'|' + system +
                                                        QStringLiteral(" · Linked ")))
        << page->computerRows().first().toStdString();
    EXPECT_TRUE(page->emptyText().startsWith(QStringLiteral("No other devices linked yet.")));
    {
        auto scope = t.scope();
        // unlink() starts at once and stops at its question; the task is kept, answered, and only
        // then awaited. Awaiting it straight away would wait for an answer that nobody gives. The
        // false says that it is not the computer in use.
        auto run = page->unlink(session->request().id(), name, false);
        settle();
        answerDialog(1);
        await(std::move(run));
    }
    // The desk learns of it by itself, through the shared store, so it is given up to five
    // seconds.
    ASSERT_TRUE(waitFor([&] { return !deskSignedInAs(me); }, 5000));
    EXPECT_TRUE(waitFor([&] { return page->computerRows().isEmpty(); }));
    // The member's own session is untouched.
    EXPECT_TRUE(signedInAsMe());
}

// Unlinked from the member's side, the computer goes back to its pairing screen and is told
// why there, once.
TEST_F(PairingTest, AnUnlinkedComputerIsToldWhyOnItsPairingScreenOnce) {
    {
        auto scope = desk.scope();
        // Watching begins before the desk is signed in, so the notice sees the whole session from
        // its start to the unlinking.
        UnlinkNotice::instance().start();
    }
    {
        auto scope = t.scope();
        await(DeviceLinkService::instance().approve(session->code(), session->request().id()));
    }
    deskCompletes();
    ASSERT_TRUE(deskSignedInAs(me));
    settle();
    {
        auto scope = t.scope();
        // Unlinked through the repository from the member's side, so no dialog takes part and the
        // desk has done nothing itself.
        await(LinkedDevicesRepo::instance().unlink(me, session->request().id()));
    }
    ASSERT_TRUE(waitFor([&] { return !deskSignedInAs(me); }, 5000));
    // The pairing screen it goes back to.
    auto scope = desk.scope();
    // The desk needs a window of its own, since `nav` belongs to the member's side. It is opened
    // with the desk's scope in force.
    auto deskWindow = std::make_unique<ui::Navigator>();
    deskWindow->resize(900, 700);
    deskWindow->show();
    auto* pairing = new MacLinkScreen;
    deskWindow->pushPage(pairing);
    settle();
    EXPECT_EQ(ui::SnackBarHost::of(pairing).currentText(),
              QStringLiteral("This computer was unlinked from your account"));
    EXPECT_FALSE(UnlinkNotice::instance().take().has_value());  // told once
    // Closed here, while the desk's scope still holds, and the loop is run once more to let what
    // it left behind finish.
    deskWindow.reset();
    settle();
}

// A computer that signs itself out is not told it was unlinked.
TEST_F(PairingTest, ASignOutOfItsOwnIsNotCalledAnUnlink) {
    {
        auto scope = desk.scope();
        UnlinkNotice::instance().start();
    }
    {
        auto scope = t.scope();
        await(DeviceLinkService::instance().approve(session->code(), session->request().id()));
    }
    deskCompletes();
    settle();
    auto scope = desk.scope();
    // Runs under the desk's scope, so the computer ends its own session. The notice is being
    // watched for here too and has to tell this end from an unlinking.
    await(account_actions::signOut());
    settle();
    EXPECT_FALSE(deskSignedInAs(me));
    EXPECT_FALSE(UnlinkNotice::instance().take().has_value());
}

// Two computers of one name (both on this machine's host): the one in use says so, and each
// row tells its platform and when, to the minute, it was linked.
TEST_F(PairingTest, TwoComputersOfOneNameAreToldApartAndThisOneIsMarked) {
    {
        auto scope = t.scope();
        await(DeviceLinkService::instance().approve(session->code(), session->request().id()));
    }
    deskCompletes();
    // Puts three minutes between the two links, so that one row says "3 min ago" and the other
    // "just now".
    t.advance(std::chrono::minutes(3));
    testing_support::TestEnvironment other(t);
    std::optional<DeviceLinkSession> second;
    {
        auto scope = other.scope();
        second.emplace(await(DeviceLinkService::instance().startSession()));
    }
    auto scope = t.scope();
    await(DeviceLinkService::instance().approve(second->code(), second->request().id()));

    // The page as the first computer shows it.
    LinkedDevicesScreen* page = nullptr;
    {
        // The scope in force while the page is constructed decides which computer it takes for its
        // own. It is the desk's here, although the page is then shown in the other side's window.
        auto deskScope = desk.scope();
        page = new LinkedDevicesScreen;
    }
    show(page);
    // The list and this computer's id arrive separately; with the id missing neither row would be
    // marked.
    ASSERT_TRUE(waitFor([&] {
        return page->computerRows().size() == 2 && !page->state().thisDeviceId().isEmpty();
    }));
    EXPECT_EQ(page->state().thisDeviceId(), session->request().id());
    const QStringList rows = page->computerRows();
    const QString name =
        DeviceLinkService::desktopName(QSysInfo::machineHostName(), QSysInfo::prettyProductName());
    // No order of the rows is assumed: each is matched by its id and then compared with what it
    // should say.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(rows[i].toStdString());
        const bool mine = page->state().computers()[i].id == session->request().id();
        const QString system = texts::devicePlatform(DeviceLinkService::thisPlatform()).label;
        const QString expected =
            mine ? name + QStringLiteral("|This device · ") + system +
                       QStringLiteral(" · Linked 3 min ago (")
                 : name + u'|' + system + QStringLiteral(" · Linked just now (");
        EXPECT_TRUE(rows[i].startsWith(expected));
    }
    // The bracketed times have to differ too, for they still tell the rows apart when both ages
    // have grown into the same text.
    EXPECT_NE(rows[0].section(u'(', 1), rows[1].section(u'(', 1));  // linked at different minutes

    // Unlinking the computer in use says that it is this one.
    auto run = page->unlink(session->request().id(), name, true);
    settle();
    auto* dialog = qobject_cast<ui::Dialog*>(topOverlay());
    ASSERT_NE(dialog, nullptr);
    bool saysThisOne = false;
    // The warning is one label among several in the dialog, so they are gone through and one match
    // is enough.
    for (const QLabel* l : dialog->findChildren<QLabel*>())
        saysThisOne |=
            l->text().startsWith(QStringLiteral("This is the computer you're using now"));
    EXPECT_TRUE(saysThisOne);
    // Button 0 declines. The unlinking then ends without effect, and the desk is still signed in
    // afterwards.
    answerDialog(0);
    await(std::move(run));
    EXPECT_TRUE(deskSignedInAs(me));
}

// A picture of the linked computers as the first of two same-named ones shows them, light
// and dark; not a check (ZELQO_SHOTS names the folder; /tmp/settings-shots else).
TEST_F(PairingTest, DISABLED_GalleryTwoComputersOfOneName) {
    {
        auto scope = t.scope();
        await(DeviceLinkService::instance().approve(session->code(), session->request().id()));
    }
    deskCompletes();
    // Far enough apart for the two rows to show clearly different ages in the picture.
    t.advance(std::chrono::minutes(42));
    testing_support::TestEnvironment other(t);
    std::optional<DeviceLinkSession> second;
    {
        auto scope = other.scope();
        second.emplace(await(DeviceLinkService::instance().startSession()));
    }
    auto scope = t.scope();
    await(DeviceLinkService::instance().approve(second->code(), second->request().id()));
    // Opened inside the other scope, the desk's is the one in force from here on, so the page is
    // built as the first computer's.
    auto deskScope = desk.scope();
    auto* page = new LinkedDevicesScreen;
    // The last argument says when the page is ready to be drawn: both rows are there and this
    // computer's id is known.
    testing_support::Shots(QStringLiteral("/tmp/settings-shots"))
        .page(QStringLiteral("linked-devices-two-of-one-name"), page, [page] {
            return page->computerRows().size() == 2 && !page->state().thisDeviceId().isEmpty();
        });
}

TEST_F(PairingTest, DeclinedOrFailedQrTextsAreNotSentAgainByThemselves) {
    LinkDeviceScannerState state;
    // The right request with a wrong code behind it: the text has the form of a pairing code but
    // fails when it is looked up.
    const QString wrong =
        QStringLiteral("zelqo-link:") + session->request().id() + QStringLiteral(":000000");
    // A capture can hold several texts. "hello" is passed over as no pairing code, and taking the
    // other one makes the state busy.
    const auto qr = state.take({QStringLiteral("hello"), wrong});
    ASSERT_TRUE(qr.has_value());
    EXPECT_TRUE(state.busy());
    // Even a good code is turned away while another one is being dealt with.
    EXPECT_FALSE(state.take({session->qrText()}).has_value());
    EXPECT_THROW(await(state.describe(*qr)), backend::BackendError);
    // The false marks the text as not accepted. The state is free again but remembers that text,
    // so a camera still pointed at it does not ask over and over.
    state.finish(*qr, false);
    EXPECT_FALSE(state.take({wrong}).has_value());
    // What is remembered is the single text and not the whole capture: the same picture with a
    // fresh code in it is taken.
    EXPECT_TRUE(state.take({wrong, session->qrText()}).has_value());

    QString typed = QStringLiteral(" 12 34 5 ");
    // takeTyped() also tidies the text it is given: the blanks go, which leaves five digits, one
    // short of a whole code. The field can then show the cleaned text.
    EXPECT_EQ(state.takeTyped(typed), LinkDeviceScannerState::Typed::Incomplete);
    EXPECT_EQ(typed, QStringLiteral("12345"));
}

}  // namespace
