/*
 * Keeps ticked chats as ids, so a selection still matches after the entries are rebuilt with new
 * titles.
 */
#include "features/chat/chat_target_selection.h"

void ChatTargetSelection::toggle(const ChatTargetEntry& entry) {
    // remove() tells whether the id was there, so one look-up decides between unticking and
    // ticking.
    if (!ids_.remove(entry.chat.id)) ids_.insert(entry.chat.id);
}

bool ChatTargetSelection::add(const ChatTargetEntry& entry) {
    if (ids_.contains(entry.chat.id)) return false;
    ids_.insert(entry.chat.id);
    return true;
}

QList<ChatTargetEntry> ChatTargetSelection::among(const QList<ChatTargetEntry>& entries) const {
    QList<ChatTargetEntry> chosen;
    for (const ChatTargetEntry& e : entries) {
        if (ids_.contains(e.chat.id)) chosen.append(e);
    }
    return chosen;
}
