/*
 * Builds the settings hub as a scrolling list of rows and wires each row to a page, a route or an
 * asynchronous action. What the hub knows comes from its state object: its signals refresh the
 * profile card and the theme row, and the actions await its results. Actions run as detached
 * coroutines that can outlive the screen, so they hold a QPointer to it and test that after an
 * await before touching the screen again. Pages owned by other parts of the program arrive as
 * builder functions and are created on the click.
 */
#include "features/settings/settings_screen.h"

#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "backend/deployment.h"
#include "base/async.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/navigation/route_paths.h"
#include "features/settings/account_actions.h"
#include "features/settings/account_screen.h"
#include "features/settings/chats_settings_screen.h"
#include "features/settings/linked_devices_screen.h"
#include "features/settings/notifications_settings_screen.h"
#include "features/settings/radio_sheet.h"
#include "features/settings/settings_hub_state.h"
#include "features/settings/settings_list.h"
#include "features/settings/settings_profile_card.h"
#include "features/settings/settings_texts.h"
#include "features/settings/settings_tile.h"
#include "features/settings/storage_data_screen.h"
#include "platform/clipboard.h"
#include "platform/share_sheet.h"
#include "platform/url_launcher.h"
#include "theme/theme_controller.h"
#include "ui/app_bar.h"
#include "ui/dialog.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"
#include "widgets/app_logo.h"
#include "widgets/persistent_nav_scaffold.h"

namespace {

// Starts the label given to each detached action, such as "[settings] theme".
const QString kTag = QStringLiteral("[settings] ");
constexpr base::Millis kSupportNotice{800};
constexpr base::Millis kSyncNotice{6000};

// Returns a box without a parent; the caller has to put it into a layout or list that takes it
// over.
QWidget* footer() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 24, 0, 16);
    column->setSpacing(8);
    column->addWidget(new AppLogo(36, false), 0, Qt::AlignHCenter);
    auto* version = new ui::PlainLabel(QStringLiteral("Zelqo · v0.1.0"));
    version->setFont(ui::Style::font(12));
    version->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                               .arg(ui::Style::secondaryText(version->palette()).name()));
    column->addWidget(version, 0, Qt::AlignHCenter);
    return box;
}

}  // namespace

// The theme row must exist before syncTheme runs, because theme_ is set only when that row is
// added. The card has no parent until the list takes it.
SettingsScreen::SettingsScreen(SettingsPages pages, QWidget* parent)
    : QWidget(parent),
      pages_(std::move(pages)),
      state_(new SettingsHubState(this)),
      card_(new SettingsProfileCard) {
    setObjectName(QStringLiteral("settings_screen"));
    auto* list = new SettingsList;
    list->addWidget(card_);
    list->addDivider();
    // Adds one row and connects its click. The action is a template parameter because each lambda
    // has its own type, and `this` as the context drops the connection when the screen is
    // destroyed. The tile is returned for callers that change it later, as the theme row does.
    const auto row = [this, list](ui::Glyph glyph, const QString& title, const QString& subtitle,
                                  auto action) {
        auto* tile = list->add(new SettingsTile(glyph, title, subtitle));
        connect(tile, &QAbstractButton::clicked, this, action);
        return tile;
    };
    const auto profile = [this] { ui::Navigator::require(this).push(route_paths::kProfile); };
    connect(card_, &QAbstractButton::clicked, this, profile);
    row(ui::Glyph::Person, QStringLiteral("Profile"),
        QStringLiteral("Name, avatar, about, username"), profile);
    row(ui::Glyph::NotificationsActive, QStringLiteral("Notifications"),
        QStringLiteral("Messages, calls, sound, mentions"),
        [this] { push(new NotificationsSettingsScreen); });
    row(ui::Glyph::QrCode, QStringLiteral("My QR code"),
        QStringLiteral("Share your vCard and @username"), [this] { pushBuilt(pages_.myQr); });
    // Starts without a subtitle; syncTheme fills in the mode's name and icon at the end of the
    // constructor.
    theme_ = row(ui::Glyph::AutoBrightness, QStringLiteral("Theme"), QString(),
                 [this] { base::runDetached(pickTheme(), kTag + QStringLiteral("theme")); });
    row(ui::Glyph::Devices, QStringLiteral("Linked devices"),
        QStringLiteral("See and manage every device on this account"),
        [this] { push(new LinkedDevicesScreen); });
    row(ui::Glyph::Help, QStringLiteral("Help & support"),
        QStringLiteral("Chat with @admin for bug reports & feedback"),
        [this] { base::runDetached(openSupportChat(), kTag + QStringLiteral("support")); });
    row(ui::Glyph::GroupAdd, QStringLiteral("Invite a friend"),
        QStringLiteral("Share your username with a colleague"),
        [this] { base::runDetached(shareInvite(), kTag + QStringLiteral("invite")); });
    row(ui::Glyph::Contacts, QStringLiteral("Sync contacts"),
        QStringLiteral("Show colleagues by name; mirror to web / Mac / Windows"),
        [this] { base::runDetached(syncContacts(), kTag + QStringLiteral("sync")); });
    // Hands the builders on, since the account page opens some of the same outside pages.
    row(ui::Glyph::Key, QStringLiteral("Account"),
        QStringLiteral("Privacy, security, change number, delete account"),
        [this] { push(new AccountScreen(pages_)); });
    row(ui::Glyph::ChatBubble, QStringLiteral("Chats"),
        QStringLiteral("Theme, wallpapers, chat history"),
        [this] { push(new ChatsSettingsScreen); });
    row(ui::Glyph::DataUsage, QStringLiteral("Storage and data"),
        QStringLiteral("Cache size · Clear cache · Network usage"),
        [this] { push(new StorageDataScreen); });
    // Asks for confirmation through the account page's static function, so signing out from here
    // needs no account page on the stack.
    row(ui::Glyph::SignOut, QStringLiteral("Sign out"), QString(), [this] {
        base::runDetached(
            AccountScreen::confirmSignOut(
                this, QStringLiteral("You'll need to sign in again with your phone number.")),
            kTag + QStringLiteral("sign out"));
    });
    list->addWidget(footer());
    list->addSpacing(88);  // the last rows scroll clear of the floating navigation bar

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new PersistentNavScaffold(new ui::AppBar(QStringLiteral("Settings")), list, -1));

    // Until the first meChanged the card keeps the texts it shows without a user.
    connect(state_, &SettingsHubState::meChanged, this, [this] { card_->setUser(state_->me()); });
    connect(state_, &SettingsHubState::themeModeChanged, this, [this] { syncTheme(); });
    // The signal reports later changes only; this call shows the mode that is already set.
    syncTheme();
}

SettingsScreen::~SettingsScreen() = default;

// Searches the whole widget tree below the screen for an exact, case-sensitive title, and the
// first match wins. Two rows with one title would leave the second out of reach.
SettingsTile* SettingsScreen::tile(const QString& title) const {
    for (SettingsTile* t : findChildren<SettingsTile*>()) {
        if (t->title() == title) return t;
    }
    return nullptr;
}

void SettingsScreen::push(QWidget* page) {
    ui::Navigator::require(this).pushPage(page);
}

// Calling an empty std::function throws, so a page that was not supplied makes its row do nothing.
// With the default SettingsPages this holds for all builders.
void SettingsScreen::pushBuilt(const SettingsPages::Build& build) {
    if (build) push(build());
}

// Reads the mode from the state instead of taking it as an argument, so the first fill and later
// changes share one path.
void SettingsScreen::syncTheme() {
    theme_->setSubtitle(settings_texts::themeModeLabel(state_->themeMode()));
    theme_->setGlyph(settings_texts::themeModeGlyph(state_->themeMode()));
}

// Offers the three modes and stores the one picked. The row is not updated here: it follows the
// state's themeModeChanged signal.
QCoro::Task<> SettingsScreen::pickTheme() {
    QPointer<SettingsScreen> self(this);
    const ThemeMode current = state_->themeMode();
    // Built before the await: g++ 12 miscompiles braced lists inside a co_await expression.
    QList<RadioSheet::Choice> choices;
    choices.append({QStringLiteral("Light"),
                    QStringLiteral("Always light. Recommended for clinical readability."),
                    int(ThemeMode::Light)});
    choices.append({QStringLiteral("Dark"),
                    QStringLiteral("Always dark, regardless of system setting."),
                    int(ThemeMode::Dark)});
    choices.append({QStringLiteral("Match system"),
                    QStringLiteral("Follow your computer’s Light / Dark mode setting."),
                    int(ThemeMode::System)});
    const QVariant chosen =
        co_await RadioSheet::pick(this, QStringLiteral("Theme"), choices, int(current));
    // An invalid variant means that nothing was picked. It has to be caught before toInt(), which
    // would turn it into 0 and so into a mode nobody chose.
    if (!self || !chosen.isValid()) co_return;
    co_await state_->setThemeMode(ThemeMode(chosen.toInt()));
}

// Looks up the support conversation and opens it as a route, or falls back to an email when there
// is none. The notice goes up first because the lookup may take a moment.
QCoro::Task<> SettingsScreen::openSupportChat() {
    QPointer<SettingsScreen> self(this);
    ui::SnackBarHost& window = ui::SnackBarHost::of(this);
    window.showMessage(QStringLiteral("Opening support chat…"), kSupportNotice);
    // The mail fallback is awaited inside this block too, so its exceptions end in the same
    // message.
    try {
        const std::optional<ChatRouteArgs> chat = co_await state_->supportChat();
        if (!self) co_return;
        if (!chat) {
            co_await openSupportMail();
            co_return;
        }
        ui::Navigator::require(this).push(route_paths::kChat, chat->toExtra());
    } catch (const std::exception& e) {
        window.showMessage(QStringLiteral("Could not open support chat: ") + failureWords(e));
    }
}

// Opens the mail program with the contact address and a subject filled in. The launcher is asked
// first whether it can open such a link; if it can't, the address is shown in a message for the
// user to copy out by hand.
QCoro::Task<> SettingsScreen::openSupportMail() {
    QPointer<SettingsScreen> self(this);
    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    mail.setPath(backend::Deployment::instance().contactEmail());
    // QUrlQuery takes care of encoding the space in the subject.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Zelqo support"));
    mail.setQuery(query);
    platform::UrlLauncher& launcher = platform::UrlLauncher::instance();
    if (co_await launcher.canOpen(mail, platform::LinkKind::email)) {
        co_await launcher.open(mail, platform::LinkKind::email);
        co_return;
    }
    // Neither a support account nor a mail program: say so rather than do nothing.
    if (self)
        ui::SnackBarHost::of(this).showMessage(
            QStringLiteral("Support can't be reached from here. Write to ") +
            backend::Deployment::instance().contactEmail() + u'.');
}

// Offers the invitation to the share sheet and falls back to the clipboard. A message appears only
// when the text ended up on the clipboard; after an ordinary share there is none.
QCoro::Task<> SettingsScreen::shareInvite() {
    QPointer<SettingsScreen> self(this);
    const std::optional<QString> text = co_await state_->inviteText();
    // Without an invitation text there is nothing to share, and the action ends silently.
    if (!self || !text) co_return;
    bool copied = false;
    bool failed = false;
    try {
        const platform::ShareOutcome outcome = co_await platform::ShareSheet::instance().shareText(
            *text, QStringLiteral("Join me on Zelqo"));
        copied = outcome == platform::ShareOutcome::copiedToClipboard;
    } catch (const std::exception&) {
        // Only noted here, because C++ forbids co_await inside a catch handler; the clipboard copy
        // follows below the block.
        failed = true;
    }
    if (failed) {
        // Needs no screen, so the copy is made even if the user has left the page meanwhile; only
        // the message depends on self.
        co_await platform::Clipboard::instance().setText(*text);
        copied = true;
    }
    if (self && copied)
        ui::SnackBarHost::of(this).showMessage(QStringLiteral("Invite copied to clipboard"));
}

// The state answers with a sentence ready to show. It stays up for six seconds, longer than the
// 0.8 seconds of the support notice, as it carries the result.
QCoro::Task<> SettingsScreen::syncContacts() {
    QPointer<SettingsScreen> self(this);
    const QString message = co_await state_->syncContacts();
    if (self) ui::SnackBarHost::of(this).showMessage(message, kSyncNotice);
}
