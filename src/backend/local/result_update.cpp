/*
 * Changed members are first taken out of the result, then each changed document that still matches
 * is inserted at its sorted place, so a move is a removal and an insertion. ids is edited in step
 * with the result throughout. Trimming to the limit comes last, and the final size tells whether
 * the query must run again.
 */
#include "backend/local/result_update.h"

#include <algorithm>

#include "backend/local/evaluation.h"

namespace backend::local {

ResultUpdate applyChanges(const QueryData& query, const QList<OrderBy>& orders, ResultList& result,
                          QSet<QString>& ids,
                          const QHash<QString, std::optional<ResultDoc>>& changes) {
    if (changes.isEmpty()) return ResultUpdate::Unchanged;
    const bool limited = query.limit >= 0;
    // A full limited result knows nothing past its last member: a document that sorts after
    // it may have others of the collection before it.
    const bool wasFull = limited && result.size() >= query.limit;
    // Copied before any removal, since the last member may itself be among the changes.
    const std::optional<ResultDoc> boundary =
        wasFull && !result.isEmpty() ? std::optional(result.last()) : std::nullopt;
    auto before = [&](const ResultDoc& a, const ResultDoc& b) {
        return compareForOrder(orders, a.id, a.data, b.id, b.data) < 0;
    };

    // What the result held of each changed member: a view can change without a new version.
    QHash<QString, ResultDoc> oldVersions;
    const bool touchesMembers = std::any_of(changes.keyBegin(), changes.keyEnd(),
                                            [&](const QString& id) { return ids.contains(id); });
    if (touchesMembers) {
        result.removeIf([&](const ResultDoc& d) {
            if (!changes.contains(d.id)) return false;
            oldVersions.insert(d.id, d);
            ids.remove(d.id);
            return true;
        });
    }

    bool changed = false;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const std::optional<ResultDoc>& doc = *it;
        const bool matches =
            doc && matchesAll(query, doc->id, doc->data) && hasOrderFields(orders, doc->data);
        // With limit 3 over a, b, c, a changed b that now sorts after c is not put back: an unseen
        // document might belong before it.
        const bool beyond = matches && boundary && before(*boundary, *doc);
        if (!matches || beyond) {
            // A document that was not a member and does not enter leaves the result as it was.
            if (oldVersions.contains(it.key())) changed = true;
            continue;
        }
        auto old = oldVersions.constFind(it.key());
        // A member put back with the same version and data does not count as a change.
        if (old == oldVersions.constEnd() || old->version != doc->version || old->data != doc->data)
            changed = true;
        result.insertSorted(*doc, before);
        ids.insert(doc->id);
    }
    while (limited && result.size() > query.limit) {
        ids.remove(result.last().id);
        result.removeLast();
    }
    // A result that was below its limit already held every match, so shrinking needs no rerun. A
    // full one may refill within the same commit: one member deleted and another document entering
    // before the boundary keeps the size. On NeedsRerun, result and ids are left short.
    if (wasFull && result.size() < query.limit) return ResultUpdate::NeedsRerun;
    return changed ? ResultUpdate::Changed : ResultUpdate::Unchanged;
}

}  // namespace backend::local
