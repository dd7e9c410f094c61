#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "core/firestore/fs_message.h"

// What forwarding does with each message: text is sent again, an attachment re-linked by
// its stored URL, anything else skipped. Nothing is uploaded again.
namespace forward_plan {

enum class Action { SendText, Relink, Skip };

// `isStorageUrl` tells the configured storage's URLs from any other: only those are
// re-linked, so a planted local path or a web address never spreads to other chats.
[[nodiscard]] Action actionFor(const FsMessage& message,
                               const std::function<bool(const QString&)>& isStorageUrl);

[[nodiscard]] QString report(int messages, int skipped, int chats);
// The app bar's title.
[[nodiscard]] QString title(bool selectionMode, int selectedChats, int messages);
[[nodiscard]] QString buttonLabel(bool sending, int selectedChats);

}  // namespace forward_plan
