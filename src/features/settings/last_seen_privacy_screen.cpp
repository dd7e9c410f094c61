/*
 * Supplies the texts, the four choices and the storage for the last seen setting, and leaves the
 * behaviour of the page to PrivacyChoiceScreen. The store reads and saves the local values through
 * AppPrefs, and reads and mirrors the account's copy through PrivacyRepo. The mode and the list of
 * excepted people are saved by separate calls but mirrored together in one.
 */
#include "features/settings/last_seen_privacy_screen.h"

#include "core/firestore/privacy_repo.h"
#include "core/preferences/app_prefs.h"

namespace {

// The name of the one exception list. The choice built in lastSeenChoices() and the maps that the
// store builds and reads must use the same key, or the chosen people would not be found.
const QString kExcept = QStringLiteral("except");

// Adapts the two singletons to the PrivacyChoiceStore interface. It holds references only and
// caches nothing, so mode() and lists() reflect the preferences at the time of the call.
class LastSeenPrivacyStore final : public PrivacyChoiceStore {
public:
    LastSeenPrivacyStore() : prefs_(AppPrefs::instance()), privacy_(PrivacyRepo::instance()) {}

    [[nodiscard]] QString mode() const override { return prefs_.lastSeenPrivacy(); }
    [[nodiscard]] Lists lists() const override {
        return {{kExcept, prefs_.lastSeenPrivacyExcept()}};
    }
    // An empty result means that no account privacy was obtained, which is different from a Choice
    // whose exception list is empty.
    QCoro::Task<std::optional<Choice>> account() override {
        const std::optional<AccountPrivacy> stored = co_await privacy_.accountPrivacy();
        if (!stored) co_return std::nullopt;
        co_return Choice{stored->lastSeenMode(), {{kExcept, stored->lastSeenExcept}}};
    }
    QCoro::Task<> saveMode(QString mode) override {
        return prefs_.setLastSeenPrivacy(std::move(mode));
    }
    // The list name is ignored because this setting has a single list; a second one would need a
    // branch here, or both would overwrite the same preference.
    QCoro::Task<> saveList(QString, QStringList uids) override {
        return prefs_.setLastSeenPrivacyExcept(std::move(uids));
    }
    // If the map has no entry under the key, value() yields an empty list, so the mirror then
    // receives no exceptions.
    QCoro::Task<> mirror(QString mode, Lists lists) override {
        return privacy_.mirrorLastSeenPrivacy(std::move(mode), lists.value(kExcept));
    }

private:
    AppPrefs& prefs_;
    PrivacyRepo& privacy_;
};

// Builds a choice that needs no list of people. The texts are decoded as UTF-8, so literals may
// hold characters outside ASCII.
PrivacyChoice fixed(const char* mode, ui::Glyph icon, const char* title, const char* subtitle) {
    PrivacyChoice c;
    c.mode = QString::fromUtf8(mode);
    c.icon = icon;
    c.title = QString::fromUtf8(title);
    c.subtitle = QString::fromUtf8(subtitle);
    return c;
}

// "My contacts except" comes from the shared factory because it carries a list key; the other
// three are plain modes.
QList<PrivacyChoice> lastSeenChoices() {
    const PrivacyChoice except = PrivacyChoice::contactsExcept(kExcept);
    return {fixed("everyone", ui::Glyph::Forum, "Everyone",
                  "Anyone who chats with you sees your last seen"),
            fixed("contacts", ui::Glyph::Groups, "My contacts",
                  "Only people whose phone number is in your contacts can see it"),
            except, fixed("nobody", ui::Glyph::EyeOff, "Nobody", "Hidden from everyone")};
}

}  // namespace

// All the setup goes through the base constructor, which takes over the store by unique_ptr.
LastSeenPrivacyScreen::LastSeenPrivacyScreen(QWidget* parent)
    : PrivacyChoiceScreen(
          {QStringLiteral("Last seen & online"),
           QStringLiteral(
               "Choose who can see when you were last using Zelqo. This also controls who "
               "sees you as “online” right now."),
           QStringLiteral("Even if you hide it from others, you can still see when they were last "
                          "online — if their privacy lets you.")},
          lastSeenChoices(), std::make_unique<LastSeenPrivacyStore>(), parent) {
    setObjectName(QStringLiteral("LastSeenPrivacyScreen"));
}
