/*
 * Works out what copying, deleting and forwarding a selection of messages would do, without doing
 * it: the functions return plans, texts or a sorted list for the caller to act on.
 */
#include "features/chat/message_actions.h"

#include <algorithm>

#include "core/errors/failure_text.h"

namespace message_actions {

std::optional<CopyPlan> copyPlan(const QList<FsMessage>& selection) {
    QStringList bodies;
    for (const FsMessage& m : selection) {
        // Messages without text are left out of the count too: "a", a bare picture and "b" give
        // two lines and a count of 2.
        if (m.body && !m.body->isEmpty()) bodies.append(*m.body);
    }
    if (bodies.isEmpty()) return std::nullopt;
    return CopyPlan{bodies.join(u'\n'), int(bodies.size())};
}

QString copiedText(int count) {
    return QStringLiteral("Copied %1 message(s) to clipboard").arg(count);
}

DeletePlan deletePlan(const QList<FsMessage>& selection, const QString& myUid) {
    DeletePlan plan;
    for (const FsMessage& m : selection) {
        // With an empty myUid nothing counts as the user's own, not even a message whose sender is
        // empty as well.
        if (!myUid.isEmpty() && m.senderId == myUid) {
            plan.mine.append(m);
        } else {
            ++plan.skipped;
        }
    }
    return plan;
}

QString deleteQuestion(int mine) {
    return QStringLiteral("Delete %1 message(s)?").arg(mine);
}

std::optional<QString> deleteReport(int deleted, int failed, int skipped,
                                    const QString& firstError) {
    // A failure outranks the skipped count, which is then left out. With 2 deleted and 1 failed,
    // "Deleted 2, 1 failed. " goes before the error.
    if (failed > 0) {
        QString text = failureOpening(FailedAction::DeleteMessage) + firstError;
        if (deleted > 0)
            text = QStringLiteral("Deleted %1, %2 failed. ").arg(deleted).arg(failed) + text;
        return text;
    }
    if (skipped > 0)
        return QStringLiteral("Deleted %1, skipped %2 not yours").arg(deleted).arg(skipped);
    // No report is needed when nothing failed and nothing was skipped.
    return std::nullopt;
}

QList<FsMessage> forwardOrder(QList<FsMessage> selection) {
    // The stable sort keeps messages with the same time in the order they were selected.
    std::stable_sort(
        selection.begin(), selection.end(),
        [](const FsMessage& a, const FsMessage& b) { return a.createdAt < b.createdAt; });
    return selection;
}

}  // namespace message_actions
