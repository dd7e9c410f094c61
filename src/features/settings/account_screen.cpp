/*
 * Builds the account page as a list of tiles and runs what a tap on them starts. Page openings,
 * sign-out and deletion are coroutines launched detached under a kTag label; the page can be
 * destroyed while one waits, so they hold a QPointer and test it before using the page again.
 * AccountState's changed signal drives refresh(), which rewrites the number and the summaries.
 * Signing out and deleting both ask first and, on success, end at the start route.
 */
#include "features/settings/account_screen.h"

#include <QPointer>
#include <QVBoxLayout>

#include "backend/auth.h"
#include "backend/errors.h"
#include "base/async.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/navigation/route_paths.h"
#include "core/preferences/app_prefs.h"
#include "features/settings/account_actions.h"
#include "features/settings/account_state.h"
#include "features/settings/app_lock_screen.h"
#include "features/settings/change_number_screen.h"
#include "features/settings/settings_list.h"
#include "features/settings/settings_texts.h"
#include "features/settings/settings_tile.h"
#include "ui/app_bar.h"
#include "ui/dialog.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

namespace {

const QString kTag = QStringLiteral("[account] ");

}  // namespace

AccountScreen::AccountScreen(SettingsPages pages, QWidget* parent)
    : QWidget(parent), pages_(std::move(pages)), state_(new AccountState(this)) {
    setObjectName(QStringLiteral("account_screen"));
    auto* list = new SettingsList;
    // Adds a tile and connects its click with this page as the context, so the connection ends
    // with the page. The tile is returned so that a caller can keep it for refresh() or mark it
    // destructive.
    const auto row = [this, list](std::optional<ui::Glyph> glyph, const QString& title,
                                  const QString& subtitle, bool chevron, auto action) {
        auto* tile = list->add(new SettingsTile(glyph, title, subtitle));
        tile->setChevron(chevron);
        connect(tile, &QAbstractButton::clicked, this, action);
        return tile;
    };
    list->addSection(QStringLiteral("Signed in as"));
    // The dash stands only until the refresh() at the end of the constructor. A click does nothing
    // here, hence no chevron and the plain arrow cursor.
    phone_ = row(ui::Glyph::Phone, QStringLiteral("—"), QString(), false, [] {});
    phone_->setCursor(Qt::ArrowCursor);
    list->addSection(QStringLiteral("Privacy"));
    // Asks for a redraw on closing: until my document is read the mode comes from AppPrefs, and
    // AccountState emits nothing when a preference changes.
    lastSeen_ = row(ui::Glyph::Clock, QStringLiteral("Last seen & online"), QString(), true,
                    [this] { openBuilt(pages_.lastSeenPrivacy, true); });
    statusPrivacy_ = row(ui::Glyph::Status, QStringLiteral("Status privacy"), QString(), true,
                         [this] { openBuilt(pages_.statusPrivacy, true); });
    // The subtitle is fixed, so there is nothing to read again when this page closes.
    row(ui::Glyph::Person, QStringLiteral("Profile photo"),
        QStringLiteral("Choose who can see your profile photo"), true,
        [this] { openBuilt(pages_.profilePhotoPrivacy, false); });
    row(ui::Glyph::Block, QStringLiteral("Blocked users"),
        QStringLiteral("Manage users you've blocked"), true,
        [this] { openBuilt(pages_.blockedUsers, false); });
    list->addSection(QStringLiteral("Security"));
    appLock_ = row(ui::Glyph::Fingerprint, QStringLiteral("App lock"), QString(), true, [this] {
        base::runDetached(open(new AppLockScreen, true), kTag + QStringLiteral("app lock"));
    });
    row(ui::Glyph::Smartphone, QStringLiteral("Change number"),
        QStringLiteral("Move your account to a new phone number"), true, [this] {
            base::runDetached(open(new ChangeNumberScreen, false), kTag + QStringLiteral("number"));
        });
    list->addSection(QStringLiteral("Danger zone"));
    row(ui::Glyph::SignOut, QStringLiteral("Sign out"),
        QStringLiteral("Keeps your account; sign back in any time"), false,
        [this] {
            base::runDetached(
                confirmSignOut(
                    this, QStringLiteral("You'll need to sign back in with your phone number.")),
                kTag + QStringLiteral("sign out"));
        })
        ->setDestructive(true);
    row(ui::Glyph::Delete, QStringLiteral("Delete my account"),
        QStringLiteral("Permanently remove your profile and chats"), false,
        [this] { base::runDetached(deleteAccount(), kTag + QStringLiteral("delete")); })
        ->setDestructive(true);
    list->addSpacing(24);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new ui::AppBar(QStringLiteral("Account")));
    layout->addWidget(list, 1);
    // Connected only now because refresh() writes through phone_, lastSeen_, statusPrivacy_ and
    // appLock_, which the rows above have just set. The direct call then shows what state_ already
    // holds without waiting for a signal.
    connect(state_, &AccountState::changed, this, &AccountScreen::refresh);
    refresh();
}

// Goes by the title shown at the moment, so the phone tile is found by its current number and not
// by a fixed name. The first match wins; null when no tile has the title.
SettingsTile* AccountScreen::tile(const QString& title) const {
    for (SettingsTile* t : findChildren<SettingsTile*>()) {
        if (t->title() == title) return t;
    }
    return nullptr;
}

void AccountScreen::refresh() {
    phone_->setTitle(state_->number());
    lastSeen_->setSubtitle(settings_texts::lastSeenLabel(state_->lastSeenMode()));
    statusPrivacy_->setSubtitle(settings_texts::statusPrivacyLabel(state_->statusMode()));
    // The lock is not part of AccountState, so a change shows only when something calls refresh(),
    // as open() does once the app-lock page closes.
    appLock_->setSubtitle(AppPrefs::instance().appLockEnabled()
                              ? QStringLiteral("Biometric required to open Zelqo")
                              : QStringLiteral("Off"));
}

// The page is built at the tap, not in advance; an unset builder makes the tap do nothing.
void AccountScreen::openBuilt(const SettingsPages::Build& build, bool redraw) {
    if (build) base::runDetached(open(build(), redraw), kTag + QStringLiteral("page"));
}

// Waits for the pushed page to close and ignores its result. This page may be gone by then, so
// self is tested before refresh() touches the tiles.
QCoro::Task<> AccountScreen::open(QWidget* page, bool redraw) {
    QPointer<AccountScreen> self(this);
    const base::Promise<QVariant> closed = ui::Navigator::require(this).pushPage(page);
    co_await closed;
    if (self && redraw) refresh();
}

// Static, with the asking page passed in, so that pages other than this one can use it. The text
// is taken by value because a reference to the caller's temporary would dangle once the coroutine
// suspends.
QCoro::Task<> AccountScreen::confirmSignOut(QWidget* page, QString text) {
    QPointer<QWidget> self(page);
    const bool yes = co_await ui::Dialog::confirm(page, QStringLiteral("Sign out?"), text,
                                                  QStringLiteral("Sign out"));
    if (!self || !yes) co_return;
    try {
        co_await account_actions::signOut();
    } catch (const std::exception&) {
        co_return;  // still signed in: the page stays
    }
    // The sign-out stands even if the page was closed meanwhile; only the navigation needs the
    // page.
    if (self) ui::Navigator::require(page).go(route_paths::kSplash);
}

QCoro::Task<> AccountScreen::deleteAccount() {
    QPointer<AccountScreen> self(this);
    const bool yes = co_await ui::Dialog::confirm(
        this, QStringLiteral("Delete account?"),
        QStringLiteral("Your profile, username, linked devices and this device's sign-in will be "
                       "permanently removed "
                       "from Zelqo. Messages you sent stay in their chats. This can't be undone."),
        QStringLiteral("Delete"));
    if (!self || !yes) co_return;
    // Stays empty when the deletion went through; the code after the handlers picks the message
    // and the route by that.
    QString failure;
    try {
        co_await account_actions::deleteAccount();
    } catch (const backend::AuthError& e) {
        // This code means the sign-in is too old for a deletion. Trying again alone would not
        // help, so the user is told to sign in afresh.
        failure = e.code() == QLatin1String("requires-recent-login")
                      ? QStringLiteral("Sign out and back in, then try Delete again.")
                      : QStringLiteral("Couldn't delete: ") + e.text();
    } catch (const std::exception& e) {
        failure = QStringLiteral("Couldn't delete: ") + failureWords(e);
    }
    // The page may have closed while the deletion ran; the snack bar host and the navigator are
    // both looked up from it.
    if (!self) co_return;
    ui::SnackBarHost& bars = ui::SnackBarHost::of(this);
    if (!failure.isEmpty()) {
        bars.showMessage(failure);
        co_return;
    }
    bars.showMessage(QStringLiteral("Account deleted"));
    ui::Navigator::require(this).go(route_paths::kSplash);
}
