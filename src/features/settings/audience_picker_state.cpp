/*
 * Turns a one-time contact lookup, a search text and a set of chosen ids into rows that a page can
 * draw. load() fills and sorts the candidates once, and rows() then filters them afresh on each
 * call, so nothing filtered is stored. Changes to the query or the selection are announced through
 * changed(), after which the page reads rows() and emptyText() again.
 */
#include "features/settings/audience_picker_state.h"

#include <QPointer>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "core/contacts/contact_book.h"

const QString AudiencePickerState::kNoContactsText = QStringLiteral(
    "None of your phone contacts are on Zelqo yet — invite a colleague and they’ll show up here.");
const QString AudiencePickerState::kNoMatchesText = QStringLiteral("No matches.");

namespace {

// Cuts at a grapheme boundary, so an emoji or a letter with a combining accent stays whole where
// left(1) could halve it. Empty text has no next boundary and gives an empty string.
QString firstCharacter(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? text.left(end) : text.left(1);
}

}  // namespace

AudiencePickerState::AudiencePickerState(QStringList initial, QString title, QObject* parent)
    : QObject(parent), title_(std::move(title)), book_(ContactBook::instance()) {
    // Keeps the given order while dropping blanks and repeats: "a", "", "b", "a" becomes "a", "b".
    for (const QString& uid : initial) {
        if (!uid.isEmpty() && !selection_.contains(uid)) selection_.append(uid);
    }
}

QCoro::Task<> AudiencePickerState::load() {
    QPointer<AudiencePickerState> self(this);
    // The colleague picker's lookup: the phone book's numbers in E.164 form, asked in
    // batches, the member themselves left out.
    ContactPickerModel::Options options;
    options.multiSelect = true;
    auto* lookup = new ContactPickerModel(options, this);
    co_await lookup->load();
    // The page may have closed during the wait, so no member is touched before this check.
    if (!self) co_return;
    candidates_ = lookup->candidates();
    lookup->deleteLater();
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [this](const FsUser& a, const FsUser& b) {
                         return shownName(a).toLower() < shownName(b).toLower();
                     });
    loading_ = false;
    emit changed();
}

void AudiencePickerState::setQuery(const QString& text) {
    const QString q = text.trimmed().toLower();
    if (q == query_) return;
    query_ = q;
    emit changed();
}

void AudiencePickerState::toggle(const QString& uid) {
    // Ticking again appends at the end: with a, b, c chosen, toggling a twice leaves b, c, a.
    if (!selection_.removeOne(uid)) selection_.append(uid);
    emit changed();
}

QString AudiencePickerState::shownName(const FsUser& user) const {
    return book_.nameFor(user.phoneE164).value_or(user.displayName);
}

bool AudiencePickerState::matches(const FsUser& user) const {
    // An empty query lets everybody through. The query is already lower case, so only the names
    // need lowering here.
    if (query_.isEmpty()) return true;
    return shownName(user).toLower().contains(query_) || user.username.toLower().contains(query_) ||
           user.phoneE164.contains(query_);
}

QList<PickerRow> AudiencePickerState::rows() const {
    QList<PickerRow> out;
    for (const FsUser& user : candidates_) {
        if (!matches(user)) continue;
        const QString name = shownName(user);
        PickerRow row;
        row.uid = user.uid;
        row.title = name.isEmpty() ? QStringLiteral("@") + user.username : name;
        row.subtitle = user.phoneE164;
        if (user.avatarUrl && !user.avatarUrl->isEmpty()) row.avatarUrl = user.avatarUrl;
        row.monogram = name.isEmpty() ? QStringLiteral("#") : firstCharacter(name).toUpper();
        row.selected = selection_.contains(user.uid);
        out.append(row);
    }
    return out;
}

QString AudiencePickerState::emptyText() const {
    if (loading_) return {};
    if (candidates_.isEmpty()) return kNoContactsText;
    return rows().isEmpty() ? kNoMatchesText : QString();
}
