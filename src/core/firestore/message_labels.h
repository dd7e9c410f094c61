#pragma once

#include <QString>

#include "core/firestore/fs_message.h"

// The summary texts that stand for a message without text: in a chat's "lastMessageBody"
// and in the "replyToBody" of a reply to such a message. A label that names a type begins
// with a symbol and one blank.

// As the chats repository writes them (sends, forwards, replies); empty for text and system.
[[nodiscard]] QString messageTypeLabel(FsMsgType type);
// As attachment uploads write the chat summary.
[[nodiscard]] QString uploadSummaryLabel(FsMsgType type);
