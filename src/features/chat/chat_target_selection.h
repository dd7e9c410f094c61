#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "features/chat/chat_target_entry.h"

// The chats ticked on a forward or share target, by chat id: a tap while selecting turns a
// chat on or off, a long press turns it on.
class ChatTargetSelection final {
public:
    [[nodiscard]] const QSet<QString>& ids() const { return ids_; }
    [[nodiscard]] bool isEmpty() const { return ids_.isEmpty(); }

    void toggle(const ChatTargetEntry& entry);
    // False when the chat was ticked already.
    [[nodiscard]] bool add(const ChatTargetEntry& entry);
    void clear() { ids_.clear(); }

    // The ticked chats among `entries`, in their order there.
    [[nodiscard]] QList<ChatTargetEntry> among(const QList<ChatTargetEntry>& entries) const;

private:
    QSet<QString> ids_;
};
