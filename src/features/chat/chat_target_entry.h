#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <optional>

#include "core/firestore/fs_chat.h"

class ChatServices;
class ContactBook;

// One chat as the forward and share targets list it: the chat, its bold title and grey line.
struct ChatTargetEntry final {
    FsChat chat;
    QString title;
    QString subtitle;

    friend bool operator==(const ChatTargetEntry&, const ChatTargetEntry&) = default;
};

namespace chat_targets {

// The entry before any look-up: "Saved Messages", a group's title and member count, or a
// direct chat's title and "Direct".
[[nodiscard]] ChatTargetEntry baseEntry(const FsChat& chat);
// Every chat resolved at once, in the given order: a direct chat's peer gives the title
// (phone-book name, display name or number) and "@" + username. A failed look-up keeps the
// base entry and is logged under `logTag` when one is given.
[[nodiscard]] QCoro::Task<QList<ChatTargetEntry>> resolveAll(QList<FsChat> chats,
                                                             std::optional<QString> myUid,
                                                             ChatServices& services,
                                                             const ContactBook& contacts,
                                                             QString logTag = {});

}  // namespace chat_targets
