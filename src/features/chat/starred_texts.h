#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "base/date_time.h"
#include "core/firestore/fs_chat.h"
#include "core/firestore/fs_message.h"
#include "core/firestore/fs_user.h"

// The starred-messages list's words and order.
namespace starred_texts {

// Every chat's starred messages in one list, newest first.
[[nodiscard]] QList<FsMessage> merged(const QHash<QString, QList<FsMessage>>& byChat);
// The body, or a label of the message's kind.
[[nodiscard]] QString preview(const FsMessage& message);
// "now", "5m", "3h", "2d", or the month and day ("Mar 5").
[[nodiscard]] QString age(base::DateTime createdAt, base::DateTime now);
[[nodiscard]] QString chatLabel(const std::optional<FsChat>& chat);
// "…" until the sender is known (and when there is no such user).
[[nodiscard]] QString senderLabel(const std::optional<FsUser>& sender);

}  // namespace starred_texts
