/*
 * Fills a candidate list from the phone book's numbers, lets taps and look-ups change the
 * selection, and hands the chosen people to the caller's confirm function. Changes are told with
 * changed(), after which rows() and the text getters work out their answers afresh from the
 * candidates, selection, query and flags. The model can be destroyed while a coroutine waits, so
 * those that go on to use members hold a QPointer and test it first. Overlapping loads are told
 * apart by a generation number, and only the newest may write its result. Phone book changes are
 * followed only once load() has finished.
 */
#include "core/picker/contact_picker_model.h"

#include <QPointer>
#include <algorithm>
#include <vector>

#include "backend/backend.h"
#include "base/async.h"
#include "base/errors.h"
#include "core/contacts/contact_book.h"
#include "core/firestore/current_uid.h"
#include "core/phone/phone_normalizer.h"
#include "core/picker/colleague_lookup.h"

namespace {

int digitCount(const QString& text) {
    return int(
        std::count_if(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }));
}

// The refusal is recognised by its text, in either spelling and any letter case.
bool isPermissionDenied(const QString& text) {
    const QString lower = text.toLower();
    return lower.contains(QLatin1String("permission-denied")) ||
           lower.contains(QLatin1String("permission_denied"));
}

}  // namespace

const QString ContactPickerModel::kNoContactsText = QStringLiteral(
    "No Zelqo colleagues in your phone book yet. Use the phone / @username buttons in the AppBar "
    "to add someone "
    "outside your contacts.");

ContactPickerModel::ContactPickerModel(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      lookup_(ColleagueLookup::instance()),
      book_(ContactBook::instance()) {
    // Contacts saved while the picker is open (or a phone book that arrives late) join it.
    connect(&book_, &ContactBook::changed, this, [this] {
        // Before the first load has ended the signal is ignored; later a failed reload sets
        // loadError_ but sends no snack bar.
        if (loadedOnce_) base::runDetached(reload(false), QStringLiteral("[picker] contacts "));
    });
}

ContactPickerModel::~ContactPickerModel() = default;

QCoro::Task<> ContactPickerModel::load() {
    QPointer<ContactPickerModel> self(this);
    co_await reload(true);
    // Changes from here on load it again (the first load's own sync is not one of them).
    if (self) loadedOnce_ = true;
}

QCoro::Task<> ContactPickerModel::reload(bool announce) {
    QPointer<ContactPickerModel> self(this);
    // Each start raises the number, so an older load still waiting finds a mismatch and drops its
    // result, or its error, unseen.
    const quint64 generation = ++loadGeneration_;
    try {
        const std::optional<QString> me = currentUid(backend::Backend::instance());
        // Only the first load asks the phone book itself: a sync tells its change, and that
        // change loads the picker again.
        if (announce && book_.allKnownPhones().isEmpty()) {
            co_await book_.resyncFromOs();
            if (!self) co_return;
        }
        const QString code = co_await PhoneNormalizer::myCountryCode();
        if (!self) co_return;
        QStringList numbers;
        // The book is read again here, after a possible sync. A key without "+" gets the member's
        // code: with "91", "9876543210" becomes "+919876543210", the form the profiles are
        // searched by.
        for (const QString& key : book_.allKnownPhones()) {
            numbers.append(key.startsWith(u'+') ? key : u'+' + code + key);
        }
        // Numbers past the limit are not looked up. At 30 to a query, 1500 numbers make 50 queries
        // in 13 waves.
        if (numbers.size() > kMaxNumbers) numbers = numbers.mid(0, kMaxNumbers);
        QList<FsUser> found;
        if (!numbers.isEmpty()) found = co_await queryCandidates(numbers, me.value_or(QString()));
        // Nothing below waits, so the list, the flags and the signal change in one step, with no
        // other load in between.
        if (!self || generation != loadGeneration_) co_return;
        // Colleagues picked by phone or username stay, as does the selection.
        for (const FsUser& u : candidates_) {
            // confirmSelection() walks candidates_, so a selected uid missing from the new list
            // would count in the title yet not be confirmed. The comparison by uid keeps anyone
            // from being listed twice.
            const bool kept = selection_.contains(u.uid) &&
                              std::none_of(found.cbegin(), found.cend(),
                                           [&](const FsUser& f) { return f.uid == u.uid; });
            if (kept) found.append(u);
        }
        candidates_ = found;
        sortCandidates();
        loading_ = false;
        loadError_.reset();
        emit changed();
    } catch (const std::exception& e) {
        if (!self || generation != loadGeneration_) co_return;
        // The candidates of an earlier load are left in place; emptyText() gives the error only
        // when there are none.
        loading_ = false;
        // Said where the list would be, not as an empty phone book.
        loadError_ = QStringLiteral("Couldn't load contacts: ") + base::errorText(e);
        emit changed();
        if (announce) emit message(*loadError_);
    }
}

// Splits the numbers into queries and merges the answers, keeping each uid once and leaving out
// the member. For example, 70 numbers make chunks of 30, 30 and 10, which fit in one wave.
QCoro::Task<QList<FsUser>> ContactPickerModel::queryCandidates(QStringList numbers, QString me) {
    QList<QStringList> chunks;
    for (qsizetype i = 0; i < numbers.size(); i += ColleagueLookup::kMaxPhonesPerQuery) {
        chunks.append(numbers.mid(i, ColleagueLookup::kMaxPhonesPerQuery));
    }
    // Taken before the first wait, so the loop need not go through `this` when the model may
    // already be gone.
    ColleagueLookup& lookup = lookup_;
    QList<FsUser> out;
    QSet<QString> seen;
    for (qsizetype first = 0; first < chunks.size(); first += kQueriesInFlight) {
        // A wave of at most four queries runs at once; the next starts when all have answered.
        std::vector<QCoro::Task<QList<FsUser>>> wave;
        for (qsizetype i = first; i < std::min<qsizetype>(first + kQueriesInFlight, chunks.size());
             ++i) {
            // A QCoro task starts running when it is created, so filling the vector is what sends
            // the queries; the loop below only collects the answers, in chunk order.
            wave.push_back(lookup.fetchByPhones(chunks[i]));
        }
        for (QCoro::Task<QList<FsUser>>& task : wave) {
            const QList<FsUser> users = co_await std::move(task);
            for (const FsUser& u : users) {
                if (u.uid == me || seen.contains(u.uid)) continue;
                seen.insert(u.uid);
                out.append(u);
            }
        }
    }
    co_return out;
}

void ContactPickerModel::setQuery(const QString& text) {
    // Lower-cased once here because matches() compares it with lower-cased names. An edit that
    // changes only case or outer spaces ends at the next line without a signal.
    const QString q = text.trimmed().toLower();
    if (q == query_) return;
    query_ = q;
    emit changed();
}

// Anyone in alreadyIn is refused, whether tapped or looked up. Single choice leaves selection_
// alone and commits at once. With `force`, looking up someone already selected keeps them
// selected, where a tap would remove them.
QCoro::Task<> ContactPickerModel::toggle(FsUser user, bool force) {
    if (options_.alreadyIn.contains(user.uid)) co_return;
    if (!options_.multiSelect) {
        QList<FsUser> one{user};
        co_await commit(one);
        co_return;
    }
    if (!selection_.contains(user.uid) || force) {
        selection_.insert(user.uid);
        // Someone from outside the phone book has no row yet, and confirmSelection() would pass
        // them over without one.
        if (!candidate(user.uid)) {
            candidates_.append(user);
            sortCandidates();
        }
    } else {
        selection_.remove(user.uid);
    }
    emit changed();
}

QCoro::Task<> ContactPickerModel::confirmSelection() {
    QList<FsUser> chosen;
    // The chosen go out in the order of the list, since a QSet keeps none.
    for (const FsUser& u : candidates_) {
        if (selection_.contains(u.uid)) chosen.append(u);
    }
    co_await commit(chosen);
}

// A confirm that returns normally leaves busy_ set, so without this call commit() would turn down
// every later press.
void ContactPickerModel::confirmDeclined() {
    if (!busy_) return;
    busy_ = false;
    emit changed();
}

// Both single and multiple choice reach the caller's function through here. With nobody chosen or
// no function set it returns without a signal.
QCoro::Task<> ContactPickerModel::commit(QList<FsUser> users) {
    // A second press while the caller works would do its work twice.
    if (users.isEmpty() || busy_ || !options_.confirm) co_return;
    QPointer<ContactPickerModel> self(this);
    busy_ = true;
    emit changed();
    try {
        co_await options_.confirm(users);
        // Done: the caller closes the picker or moves on; busy stays set.
    } catch (const std::exception& e) {
        // The caller may have closed the picker, and so destroyed the model, before its work
        // failed.
        if (!self) co_return;
        busy_ = false;
        emit changed();
        // Adding to a group says who may; any other action says its refusal in its own words.
        const FailedAction action = options_.failedAction;
        emit message(action == FailedAction::AddMembers && isPermissionDenied(base::errorText(e))
                         ? QStringLiteral("Only group admins can add members.")
                         : QStringLiteral("Couldn't ") + options_.actionLabel.toLower() +
                               QStringLiteral(": ") + failureWords(action, e));
    }
}

QCoro::Task<> ContactPickerModel::addByPhone(QString text) {
    const QString typed = text.trimmed();
    if (typed.isEmpty()) co_return;
    QPointer<ContactPickerModel> self(this);
    try {
        const QString number = co_await PhoneNormalizer::normalize(typed);
        if (!self) co_return;
        // normalize() hands back text without usable digits as it came, so "abc" counts zero and
        // stops here. The calling code counts towards the minimum: with "91", "123" becomes
        // "+91123", five digits, and is refused.
        if (digitCount(number) < kMinDigits) {
            emit message(QStringLiteral("That doesn’t look like a valid number"));
            co_return;
        }
        const std::optional<FsUser> user = co_await lookup_.fetchByPhoneE164(number);
        if (!self) co_return;
        if (!user) {
            emit message(number + QStringLiteral(" isn’t on Zelqo yet"));
            co_return;
        }
        // A failed confirm is told inside commit(), so the catch below speaks for the normalising
        // and the look-up.
        co_await toggle(*user, true);
    } catch (const std::exception& e) {
        if (self) emit message(QStringLiteral("Lookup failed: ") + base::errorText(e));
    }
}

QCoro::Task<> ContactPickerModel::addByUsername(QString text) {
    QString name = text.trimmed();
    // Dropped here so that a lone "@" counts as empty and the message below does not show the sign
    // twice.
    if (name.startsWith(u'@')) name.remove(0, 1);
    if (name.isEmpty()) co_return;
    QPointer<ContactPickerModel> self(this);
    try {
        const std::optional<FsUser> user = co_await lookup_.fetchByUsername(name);
        if (!self) co_return;
        if (!user) {
            emit message(QStringLiteral("No Zelqo user @") + name);
            co_return;
        }
        co_await toggle(*user, true);
    } catch (const std::exception& e) {
        if (self) emit message(QStringLiteral("Lookup failed: ") + base::errorText(e));
    }
}

// Returns a copy, which stays valid when candidates_ is sorted or replaced.
std::optional<FsUser> ContactPickerModel::candidate(const QString& uid) const {
    for (const FsUser& u : candidates_) {
        if (u.uid == uid) return u;
    }
    return std::nullopt;
}

// People without a phone book name sort by number, and "+" puts them ahead of names that begin
// with a letter. The comparison goes by character code, not by the rules of a language.
QString ContactPickerModel::sortKey(const FsUser& user) const {
    const std::optional<QString> name = book_.nameFor(user.phoneE164);
    return name ? name->toLower() : user.phoneE164;
}

void ContactPickerModel::sortCandidates() {
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [this](const FsUser& a, const FsUser& b) { return sortKey(a) < sortKey(b); });
}

bool ContactPickerModel::matches(const FsUser& user) const {
    if (query_.isEmpty()) return true;
    const std::optional<QString> name = book_.nameFor(user.phoneE164);
    // Any part of a field may match: "98765" finds "+919876543210". The number is compared as
    // stored, so a query with spaces inside it does not find one.
    return (name && name->toLower().contains(query_)) ||
           user.displayName.toLower().contains(query_) ||
           user.username.toLower().contains(query_) || user.phoneE164.contains(query_);
}

PickerRow ContactPickerModel::rowFor(const FsUser& user) const {
    PickerRow row;
    row.uid = user.uid;
    const std::optional<QString> bookName = book_.nameFor(user.phoneE164);
    if (bookName) {
        row.title = *bookName;
    } else if (!user.phoneE164.isEmpty()) {
        row.title = user.phoneE164;
    } else if (!user.username.isEmpty()) {
        row.title = u'@' + user.username;
    } else {
        row.title = QStringLiteral("…");
    }
    // The number goes below a phone book name only, since otherwise it is the title already. The
    // "~" marks a name taken from the profile and not from the phone book.
    if (bookName && !user.phoneE164.isEmpty()) {
        row.subtitle = user.phoneE164;
    } else if (!user.displayName.isEmpty()) {
        row.subtitle = u'~' + user.displayName;
    }
    if (user.avatarUrl && !user.avatarUrl->isEmpty()) row.avatarUrl = user.avatarUrl;
    QString letters = row.title;
    // Without this every row titled by its number would show "+"; "+919876543210" now gives "9".
    // The "#" is left for a title with nothing else in it.
    if (const qsizetype plus = letters.indexOf(u'+'); plus >= 0) letters.remove(plus, 1);
    row.monogram = letters.isEmpty() ? QStringLiteral("#") : letters.left(1).toUpper();
    row.alreadyIn = options_.alreadyIn.contains(user.uid);
    row.selected = selection_.contains(user.uid);
    return row;
}

QList<PickerRow> ContactPickerModel::rows() const {
    QList<PickerRow> out;
    for (const FsUser& u : candidates_) {
        if (matches(u)) out.append(rowFor(u));
    }
    return out;
}

QString ContactPickerModel::titleText() const {
    if (options_.multiSelect && !selection_.isEmpty()) {
        return QString::number(selection_.size()) + QStringLiteral(" selected");
    }
    return options_.title;
}

QString ContactPickerModel::emptyText() const {
    // The order matters: loading hides every text, an empty list gives the load error or the
    // standard text, and only a list the search has emptied says "No matches".
    if (loading_) return QString();
    if (candidates_.isEmpty()) return loadError_.value_or(kNoContactsText);
    for (const FsUser& u : candidates_) {
        if (matches(u)) return QString();
    }
    return QStringLiteral("No matches for \"") + query_ + QStringLiteral("\".");
}

bool ContactPickerModel::showsConfirmButton() const {
    return options_.multiSelect && !selection_.isEmpty();
}

QString ContactPickerModel::confirmLabel() const {
    // With three selected and the label "Add", this reads "Add…" while the confirm runs and "Add
    // 3" otherwise.
    if (busy_) return options_.actionLabel + QStringLiteral("…");
    return options_.actionLabel + u' ' + QString::number(selection_.size());
}
