/*
 * Supplies the wording and the operations of the menu for one chat. A caller lists the entries,
 * looks up the confirmation for the chosen action, runs the action once the user agrees, and then
 * shows the done text. The functions share no state and are tied together only by the ChatAction
 * value, so a new action needs a branch in each switch below. run() asks nothing itself, so a
 * caller has to show the confirmation first. The changes to the chat go through ChatsRepo.
 */
#include "features/home/tabs/chat_actions.h"

#include "backend/backend.h"
#include "backend/firestore.h"
#include "backend/write_batch.h"
#include "base/clock.h"
#include "base/errors.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/firestore_paths.h"

// The last field of an entry marks it as destructive, but does not decide whether the user is
// asked: Clear has it false, yet confirmation() returns a text for it.
QList<ChatActionEntry> ChatActions::entries(bool isGroup, bool hasPeer, bool muted) {
    // Both branches spell out ChatActionEntry because a bare braced list cannot be an operand of
    // the conditional operator. The words "1 year" are fixed text, so they have to change together
    // with kMuteSeconds.
    QList<ChatActionEntry> out{
        muted ? ChatActionEntry{ChatAction::Unmute, QStringLiteral("Unmute notifications"),
                                QStringLiteral("Notifications of this chat are paused"),
                                ui::Glyph::NotificationsActive, false}
              : ChatActionEntry{ChatAction::Mute, QStringLiteral("Mute notifications"),
                                QStringLiteral("Pause for 1 year"), ui::Glyph::MutedBell, false},
        {ChatAction::Clear, QStringLiteral("Clear chat"),
         QStringLiteral("Delete all messages, keep chat in list"), ui::Glyph::Cleaning, false},
    };
    if (isGroup) {
        out.append({ChatAction::Leave, QStringLiteral("Leave group"),
                    QStringLiteral("You'll stop receiving messages from this group"),
                    ui::Glyph::Exit, true});
    } else {
        out.append({ChatAction::Delete, QStringLiteral("Delete chat"),
                    QStringLiteral("Chat disappears from your list; the other person keeps theirs"),
                    ui::Glyph::Delete, true});
    }
    // Block is offered only when the peer is known because run() throws for Block without a peer
    // uid.
    if (!isGroup && hasPeer) {
        out.append({ChatAction::Block, QStringLiteral("Block contact"),
                    QStringLiteral("They won't be able to send you messages or call you"),
                    ui::Glyph::Block, true});
    }
    return out;
}

// The member count is ignored for a direct chat, so a caller may pass any number there.
QString ChatActions::sheetSubtitle(bool isGroup, int memberCount) {
    return isGroup ? QString::number(memberCount) + QStringLiteral(" members")
                   : QStringLiteral("Direct chat");
}

std::optional<ChatConfirmation> ChatActions::confirmation(ChatAction action,
                                                          const QString& rowTitle) {
    // There is no default label, which lets the compiler warn when a new ChatAction has no case
    // here.
    switch (action) {
        case ChatAction::Mute:
        case ChatAction::Unmute:
            // Both can be reversed from the same menu, so no question is put.
            return std::nullopt;
        case ChatAction::Clear:
            return ChatConfirmation{
                QStringLiteral("Clear chat?"),
                QStringLiteral("All messages in ") + rowTitle +
                    QStringLiteral(" will be deleted from this chat. This cannot be undone."),
                QStringLiteral("Clear")};
        case ChatAction::Leave:
            return ChatConfirmation{QStringLiteral("Leave ") + rowTitle + u'?',
                                    QStringLiteral("You'll stop receiving messages from this "
                                                   "group. You can rejoin if a member adds you "
                                                   "back."),
                                    QStringLiteral("Leave")};
        case ChatAction::Delete:
            return ChatConfirmation{QStringLiteral("Delete this chat?"),
                                    QStringLiteral("The chat will be removed from your list. The "
                                                   "other person still sees the conversation."),
                                    QStringLiteral("Delete")};
        case ChatAction::Block:
            return ChatConfirmation{QStringLiteral("Block ") + rowTitle + u'?',
                                    QStringLiteral("They won't be able to send you messages or "
                                                   "place calls. The chat will also be removed "
                                                   "from your list."),
                                    QStringLiteral("Block")};
    }
    // Reached only by a value that is none of the enumerators; it needs a return because the
    // switch alone does not end every path.
    return std::nullopt;
}

// run() returns no value, so the text is chosen from the action alone and is true only after its
// task has finished without throwing.
QString ChatActions::doneText(ChatAction action) {
    switch (action) {
        case ChatAction::Mute:
            return QStringLiteral("Muted.");
        case ChatAction::Unmute:
            return QStringLiteral("Unmuted.");
        case ChatAction::Clear:
            return QStringLiteral("Chat cleared.");
        case ChatAction::Leave:
            return QStringLiteral("Left group.");
        case ChatAction::Delete:
            return QStringLiteral("Chat deleted.");
        case ChatAction::Block:
            return QStringLiteral("Contact blocked.");
    }
    return {};
}

// The parameters are taken by value because the coroutine outlives the call: a reference to a
// caller's temporary could dangle after the first co_await.
QCoro::Task<> ChatActions::run(ChatAction action, QString chatId, std::optional<QString> peerUid) {
    ChatsRepo& chats = ChatsRepo::instance();
    switch (action) {
        // The braces give "until" its own scope; without them the later case labels would jump
        // past its initialisation, which does not compile.
        case ChatAction::Mute: {
            // The mute is stored as an end time, not a length: muting at noon on 1 March 2025
            // gives noon UTC-equivalent 365 days later, 1 March 2026.
            const base::DateTime until =
                base::Clock::instance().now() + std::chrono::seconds(kMuteSeconds);
            co_await chats.setMuted(chatId, until);
            break;
        }
        case ChatAction::Unmute:
            co_await chats.unmute(chatId);
            break;
        case ChatAction::Clear:
            co_await chats.clearChatMessages(chatId);
            break;
        case ChatAction::Leave:
            co_await chats.deleteChatForMe(chatId);
            co_await leaveGroup(chatId);
            break;
        case ChatAction::Delete:
            co_await chats.deleteChatForMe(chatId);
            break;
        case ChatAction::Block:
            // Checked before the first repository call, so a missing peer changes nothing. The
            // exception reaches the caller when the task is awaited.
            if (!peerUid) throw base::StateError(QStringLiteral("No contact to block"));
            // The block comes before the removal: if it fails, the chat is still in the list and
            // the user can try again from there.
            co_await chats.blockUser(*peerUid);
            co_await chats.deleteChatForMe(chatId);
            break;
    }
}

QCoro::Task<> ChatActions::leaveGroup(QString chatId) {
    // The repository's leave: out of "memberIds" and my member document gone in one commit,
    // refused while I am the only admin of members who stay.
    co_await ChatsRepo::instance().leaveGroup(chatId);
}
