/*
 * Holds the chosen mode and the people lists of a privacy page and keeps three places in step:
 * these members, the local store and the account. It starts from the local values, load() then
 * lets the account's choice win, and every later change is shown at once, saved locally and then
 * mirrored. Changes are refused while busy, so saves do not overlap. Each coroutine tests a
 * guarded pointer after waiting, as the page may have been closed meanwhile.
 */
#include "features/settings/privacy_choice_state.h"

#include <QPointer>

#include "base/async.h"
#include "base/errors.h"
#include "base/log.h"
#include "core/errors/failure_text.h"

PrivacyChoice PrivacyChoice::contactsExcept(const QString& list) {
    PrivacyChoice c;
    c.mode = QStringLiteral("contacts_except");
    c.icon = ui::Glyph::PersonOff;
    c.title = QStringLiteral("My contacts except…");
    c.subtitle = QStringLiteral("Like “My contacts”, but you pick people to hide from");
    c.list = list;
    c.emptyHint = QStringLiteral("Tap to choose who to hide from");
    c.countPrefix = QStringLiteral("Hidden from ");
    c.editTip = QStringLiteral("Edit excluded contacts");
    c.pickerTitle = QStringLiteral("Hide from…");
    return c;
}

PrivacyChoiceState::PrivacyChoiceState(QList<PrivacyChoice> choices, PrivacyChoiceStore& store,
                                       QObject* parent)
    : QObject(parent),
      choices_(std::move(choices)),
      store_(store),
      mode_(store.mode()),
      lists_(store.lists()) {}

const PrivacyChoice* PrivacyChoiceState::choiceOf(const QString& mode) const {
    for (const PrivacyChoice& c : choices_) {
        if (c.mode == mode) return &c;
    }
    return nullptr;
}

// The count appears only on the chosen card. With "Hidden from " as prefix, one person gives
// "Hidden from 1 contact — tap to edit" and three give "Hidden from 3 contacts — tap to edit"; an
// empty list gives the hint instead.
QString PrivacyChoiceState::subtitleOf(const PrivacyChoice& choice) const {
    if (choice.list.isEmpty() || choice.mode != mode_) return choice.subtitle;
    const int n = static_cast<int>(lists_.value(choice.list).size());
    if (n == 0) return choice.emptyHint;
    return choice.countPrefix + QString::number(n) +
           (n == 1 ? QStringLiteral(" contact") : QStringLiteral(" contacts")) +
           QStringLiteral(" — tap to edit");
}

bool PrivacyChoiceState::editsList(const PrivacyChoice& choice) const {
    return !choice.list.isEmpty() && choice.mode == mode_;
}

void PrivacyChoiceState::start() {
    base::runDetached(load(), QStringLiteral("[privacy] load "));
}

QCoro::Task<> PrivacyChoiceState::load() {
    QPointer<PrivacyChoiceState> self(this);
    std::optional<PrivacyChoiceStore::Choice> account;
    try {
        account = co_await store_.account();
    } catch (const std::exception& e) {
        // The local copy stays shown; a change still writes the account.
        base::log(QStringLiteral("[privacy] load: ") + QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    if (account) {
        // Lists the store does not hold stay as they are.
        PrivacyChoiceStore::Lists lists = lists_;
        // Merged by name: local {A: x, B: y} and account {A: z} give {A: z, B: y}.
        for (auto it = account->lists.cbegin(); it != account->lists.cend(); ++it)
            lists.insert(it.key(), it.value());
        const PrivacyChoiceStore::Choice local{store_.mode(), store_.lists()};
        mode_ = account->mode;
        lists_ = lists;
        // Saves only when the merged result differs from the local copy, so an ordinary start
        // writes nothing.
        if (local != PrivacyChoiceStore::Choice{mode_, lists_}) {
            // The local copy follows the account's choice.
            saving_ = true;
            emit changed();
            try {
                co_await store_.saveMode(mode_);
                if (!self) co_return;
                // Only the lists that came from the account are written back. If one save throws,
                // the remaining ones are skipped, but the account's choice stays in use on the
                // page and saving_ is still cleared below.
                for (auto it = account->lists.cbegin(); it != account->lists.cend(); ++it) {
                    co_await store_.saveList(it.key(), it.value());
                    if (!self) co_return;
                }
            } catch (const std::exception& e) {
                base::log(QStringLiteral("[privacy] local copy: ") + QString::fromUtf8(e.what()));
            }
            if (!self) co_return;
            saving_ = false;
        }
    }
    // Reached after a failed load too, so the page does not stay in its loading state.
    loading_ = false;
    emit changed();
}

void PrivacyChoiceState::choose(const QString& mode) {
    // A mode that is none of the page's choices is ignored. The current mode is not: choosing it
    // again stores it again and, if it has a list, opens the picker again.
    if (isBusy() || !choiceOf(mode)) return;
    base::runDetached(storeMode(mode), QStringLiteral("[privacy] choose "));
}

void PrivacyChoiceState::editList(const QString& list) {
    if (isBusy()) return;
    for (const PrivacyChoice& c : choices_) {
        if (c.list == list) emit pickerWanted(list, c.pickerTitle, lists_.value(list));
    }
}

void PrivacyChoiceState::applyPicked(const QString& list, const std::optional<QStringList>& uids) {
    // No value means the picker was left without a result. An empty list passes and is stored,
    // which is how a list gets cleared.
    if (!uids || isBusy()) return;
    base::runDetached(storeList(list, *uids), QStringLiteral("[privacy] list "));
}

// Shows the new mode before saving it. A failed local save is only logged, and the mirror is still
// written, so others can be served the new choice.
QCoro::Task<> PrivacyChoiceState::storeMode(QString mode) {
    QPointer<PrivacyChoiceState> self(this);
    mode_ = mode;
    saving_ = true;
    emit changed();
    try {
        co_await store_.saveMode(mode);
    } catch (const std::exception& e) {
        base::log(QStringLiteral("[privacy] save mode: ") + QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    co_await mirror();
    if (!self) co_return;
    saving_ = false;
    emit changed();
    // Must come after saving_ is cleared, because editList() does nothing while busy. The mode is
    // already stored by now, so leaving the picker keeps the mode with its list as it was.
    if (const PrivacyChoice* c = choiceOf(mode); c && !c->list.isEmpty()) editList(c->list);
}

// The same steps as storeMode() for one list, without changing the mode or asking for the picker
// again.
QCoro::Task<> PrivacyChoiceState::storeList(QString list, QStringList uids) {
    QPointer<PrivacyChoiceState> self(this);
    lists_.insert(list, uids);
    saving_ = true;
    emit changed();
    try {
        co_await store_.saveList(list, uids);
    } catch (const std::exception& e) {
        base::log(QStringLiteral("[privacy] save list: ") + QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    co_await mirror();
    if (!self) co_return;
    saving_ = false;
    emit changed();
}

// Sends the mode and all lists as they are now, not just the last change. Failures are caught
// here, so the callers go on to clear saving_.
QCoro::Task<> PrivacyChoiceState::mirror() {
    QPointer<PrivacyChoiceState> self(this);
    try {
        co_await store_.mirror(mode_, lists_);
    } catch (const std::exception& e) {
        // The choice stands locally, but others are served by the mirror: say it did not
        // reach it. The next change writes the mirror again.
        base::log(QStringLiteral("[privacy] mirror: ") + QString::fromUtf8(e.what()));
        if (self) emit message(QStringLiteral("Couldn't save your choice: ") + failureWords(e));
    }
}
