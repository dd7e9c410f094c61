#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/firestore/fs_message.h"

// What the selection's actions do with the selected messages (in selection order), apart
// from the writes themselves.
namespace message_actions {

struct CopyPlan final {
    QString text;  // the bodies joined by line feeds
    int count = 0;
};
// None when no selected message has a body.
[[nodiscard]] std::optional<CopyPlan> copyPlan(const QList<FsMessage>& selection);
[[nodiscard]] QString copiedText(int count);

struct DeletePlan final {
    QList<FsMessage> mine;  // only the sender deletes for everyone
    int skipped = 0;        // selected messages of others
};
[[nodiscard]] DeletePlan deletePlan(const QList<FsMessage>& selection, const QString& myUid);
[[nodiscard]] QString deleteQuestion(int mine);
// The report after the deletes ran: only those that succeeded count as deleted.
[[nodiscard]] std::optional<QString> deleteReport(int deleted, int failed, int skipped,
                                                  const QString& firstError);

// Oldest first, whatever order they were selected in.
[[nodiscard]] QList<FsMessage> forwardOrder(QList<FsMessage> selection);

}  // namespace message_actions
