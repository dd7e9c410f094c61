#pragma once

#include <QString>
#include <optional>

#include "core/firestore/fs_chat.h"
#include "core/firestore/fs_message.h"

// Where a message without text is named by its type.
enum class LabelPlace {
    Summary,  // a chat's "lastMessageBody" and a reply's "replyToBody", as sends write them
    Upload,   // the chat summary an attachment upload writes
    Reply,    // the quoted message above a reply, in the bubble and the reply bar
    Starred,  // the starred list (a document or scan shows its file name)
};

// The one table of message-type labels. A label that names a type begins with a symbol and one
// blank; empty for text and system messages, except in uploads, which say "Attachment".
// `name` is the attachment's file name, read only where the place shows it.
[[nodiscard]] QString messageTypeLabel(FsMsgType type, LabelPlace place = LabelPlace::Summary,
                                       const QString& name = QString());

// The chat a message stands in, named on a list of messages from many chats (the starred
// list, the documents tab): its title, "Saved Messages", or "Group"/"Chat" without a title.
[[nodiscard]] QString chatListLabel(const std::optional<FsChat>& chat);
