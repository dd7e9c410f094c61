/*
 * Keeps the latest profile of the signed-in user, relays theme changes, and runs the hub's slower
 * actions as coroutines. The constructor's subscription fills me_ and announces it through
 * meChanged. The actions work through shared repositories and services and hand back a value or a
 * finished message, leaving it to the caller to show it.
 */
#include "features/settings/settings_hub_state.h"

#include "backend/auth.h"
#include "backend/backend.h"
#include "backend/deployment.h"
#include "core/contacts/contact_book.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/fs_chat.h"
#include "core/firestore/users_repo.h"
#include "features/settings/settings_texts.h"
#include "platform/contacts_provider.h"
#include "theme/theme_controller.h"

SettingsHubState::SettingsHubState(QObject* parent) : QObject(parent) {
    // The subscription is a member because its callback uses this object. An error in the stream
    // is ignored: me_ keeps its last value and no signal is sent.
    meSub_ = UsersRepo::instance().watchMe().listen(
        [this](const std::optional<FsUser>& me) {
            me_ = me;
            emit meChanged();
        },
        [](const std::exception_ptr&) {});
    connect(&ThemeController::instance(), &ThemeController::modeChanged, this,
            [this] { emit themeModeChanged(); });
}

SettingsHubState::~SettingsHubState() = default;

ThemeMode SettingsHubState::themeMode() const {
    return ThemeController::instance().mode();
}

QCoro::Task<> SettingsHubState::setThemeMode(ThemeMode mode) {
    // Emits nothing itself; themeModeChanged follows from the controller's own modeChanged, so
    // changes made elsewhere are relayed too.
    co_await ThemeController::instance().set(mode);
}

QCoro::Task<std::optional<ChatRouteArgs>> SettingsHubState::supportChat() {
    // Only a missing account gives none. An exception from this lookup or from opening the chat
    // goes on to the caller.
    const std::optional<FsUser> support =
        co_await UsersRepo::instance().fetchByUsername(QString::fromLatin1(kSupportUsername));
    if (!support) co_return std::nullopt;
    const FsChat chat = co_await ChatsRepo::instance().createOrGetDirect(support->uid);
    ChatRouteArgs args;
    args.chatId = chat.id;
    const QString name = support->displayName.trimmed();
    // A display name of blanks counts as empty after trimming, so the title falls back to the
    // handle, such as "@admin".
    args.title = name.isEmpty() ? u'@' + support->username : name;
    args.subtitle = QStringLiteral("Zelqo support");
    co_return args;
}

QCoro::Task<std::optional<QString>> SettingsHubState::inviteText() {
    const auto user = backend::Backend::instance().auth().currentUser();
    std::optional<FsUser> me;
    try {
        // Read afresh rather than taken from me_, which is empty until the subscription has
        // delivered. With nobody signed in the read is skipped and the invitation is made with an
        // empty handle; only a read that throws gives none.
        if (user) me = co_await UsersRepo::instance().fetchById(user->uid);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    const backend::Deployment& deployment = backend::Deployment::instance();
    co_return settings_texts::inviteText(me ? me->username : QString(),
                                         deployment.specialistsName(), deployment.installPageUrl());
}

QCoro::Task<QString> SettingsHubState::syncContacts() {
    ContactBook& book = ContactBook::instance();
    // Without a phone book the sync is not attempted, and the message points to the phone instead.
    // The count is left out when the book is empty; with 12 entries, the middle sentence starts
    // "12 numbers are known by name".
    if (!platform::ContactsProvider::instance().hasPhoneBook()) {
        // Nothing to ask for here: the names come from the phone book the member's phone syncs.
        const QString known =
            book.size() > 0
                ? QString::number(book.size()) +
                      QStringLiteral(" numbers are known by name from your phone's contacts. ")
                : QString();
        co_return QStringLiteral("This computer has no phone book to sync. ") + known +
            QStringLiteral("To update the names, use Sync contacts in Zelqo on your phone.");
    }
    const bool ok = co_await book.syncIfAllowed(true);
    if (!ok) {
        co_return QStringLiteral(
            "Contacts are not available. Allow Zelqo to read your address book, then try again.");
    }
    // The size is read after the sync has finished, so the count reflects its result.
    co_return QStringLiteral("Contacts synced — ") + QString::number(book.size()) +
        QStringLiteral(
            " numbers matched. Your web / Mac / Windows clients will pick up the names within a "
            "few seconds.");
}
