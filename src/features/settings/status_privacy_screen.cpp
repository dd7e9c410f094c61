/*
 * Supplies the shared privacy page with its status version: the texts, three choices and a store.
 * The store reads and saves the choice through the preferences, and asks the privacy repository
 * for the account's copy and for mirroring. The lists of people travel under the keys "except" and
 * "only"; choices and store must use the same keys, because a list is saved and found again by its
 * key alone.
 */
#include "features/settings/status_privacy_screen.h"

#include "core/firestore/privacy_repo.h"
#include "core/preferences/app_prefs.h"

namespace {

const QString kExcept = QStringLiteral("except");
const QString kOnly = QStringLiteral("only");

class StatusPrivacyStore final : public PrivacyChoiceStore {
public:
    StatusPrivacyStore() : prefs_(AppPrefs::instance()), privacy_(PrivacyRepo::instance()) {}

    [[nodiscard]] QString mode() const override { return prefs_.statusPrivacy(); }
    [[nodiscard]] Lists lists() const override {
        return {{kExcept, prefs_.statusPrivacyExcept()}, {kOnly, prefs_.statusPrivacyOnly()}};
    }
    // An empty answer from the repository is passed on as empty, so the caller can tell "nothing
    // stored" from a stored choice whose lists happen to be empty.
    QCoro::Task<std::optional<Choice>> account() override {
        const std::optional<AccountPrivacy> stored = co_await privacy_.accountPrivacy();
        if (!stored) co_return std::nullopt;
        co_return Choice{stored->statusMode(),
                         {{kExcept, stored->statusExcept}, {kOnly, stored->statusOnly}}};
    }
    QCoro::Task<> saveMode(QString mode) override {
        return prefs_.setStatusPrivacy(std::move(mode));
    }
    // Hands back the preference's own task instead of awaiting it, so this is a plain function and
    // the arguments are moved on before it returns. A key other than "only" lands in the except
    // list; a third list would need its own branch.
    QCoro::Task<> saveList(QString list, QStringList uids) override {
        return list == kOnly ? prefs_.setStatusPrivacyOnly(std::move(uids))
                             : prefs_.setStatusPrivacyExcept(std::move(uids));
    }
    // Both lists go out whatever the mode is; a key missing from the map yields an empty list.
    QCoro::Task<> mirror(QString mode, Lists lists) override {
        return privacy_.mirrorStatusPrivacy(std::move(mode), lists.value(kExcept),
                                            lists.value(kOnly));
    }

private:
    AppPrefs& prefs_;
    PrivacyRepo& privacy_;
};

QList<PrivacyChoice> statusChoices() {
    PrivacyChoice contacts;
    contacts.mode = QStringLiteral("contacts");
    contacts.icon = ui::Glyph::Groups;
    contacts.title = QStringLiteral("My contacts");
    contacts.subtitle = QStringLiteral("Every saved phone contact who is on Zelqo");

    PrivacyChoice only;
    only.mode = QStringLiteral("only_share_with");
    only.icon = ui::Glyph::Group;
    only.title = QStringLiteral("Only share with…");
    only.subtitle = QStringLiteral("Pick a small group; only they can see your status");
    // Ties this choice to the people kept under that key. The contacts choice sets no key, as it
    // picks nobody.
    only.list = kOnly;
    only.emptyHint = QStringLiteral("Tap to choose who to share with");
    only.countPrefix = QStringLiteral("Visible to ");
    only.editTip = QStringLiteral("Edit recipients");
    only.pickerTitle = QStringLiteral("Share with…");
    return {contacts, PrivacyChoice::contactsExcept(kExcept), only};
}

}  // namespace

StatusPrivacyScreen::StatusPrivacyScreen(QWidget* parent)
    : PrivacyChoiceScreen({QStringLiteral("Status privacy"),
                           QStringLiteral("Choose who can see your future status updates. Changes "
                                          "don’t affect statuses you’ve "
                                          "already posted."),
                           QStringLiteral("Status posts are also only visible to people who have "
                                          "your phone number saved — that "
                                          "filter always applies on top of your choice above.")},
                          statusChoices(), std::make_unique<StatusPrivacyStore>(), parent) {
    setObjectName(QStringLiteral("StatusPrivacyScreen"));
}
