/*
 * Carries out what the user does in the open conversation: it changes the state, rebuilds the rows
 * where search or selection shows in them, and tells the screen by signals. Search and selection
 * both go through rebuildRows() before their own signal, so a listener finds the rows already up
 * to date. The deletes, star, mute and ring() wait for a repository, then test a QPointer and
 * alive() before they emit, because the conversation may have closed meanwhile. Failed deletes,
 * stars and mutes end as a notice, while exceptions in ring() and peerForInfo() go on to the
 * caller.
 */
#include <QPointer>
#include <algorithm>

#include "base/async.h"
#include "base/errors.h"
#include "base/log.h"
#include "core/contacts/contact_book.h"
#include "core/errors/failure_text.h"
#include "core/firestore/calls_repo.h"
#include "core/firestore/chats_repo.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/chat_services.h"
#include "platform/clipboard.h"
#include "platform/haptics.h"

// Search, selection and the actions on messages, mute and calls of the open conversation;
// the start-up and live data are in chat_screen_state.cpp.

namespace {

// The first member id that is not mine; empty when there is none.
QString firstOther(const QStringList& memberIds, const QString& me) {
    // With an empty me, the first id that is not empty counts as the other.
    for (const QString& uid : memberIds) {
        if (uid != me) return uid;
    }
    return QString();
}

}  // namespace

// --- search

void ChatScreenState::setSearchMode(bool on) {
    // Switching off goes on even when the mode is already off, as long as a query is left:
    // setSearchQuery() stores one whatever the mode, and it would keep its value otherwise.
    if (on == searchMode_ && (on || searchQuery_.isEmpty())) return;
    // Taken before the fields change, because noResultsText() reads them; afterwards the old text
    // could not be compared with the new one.
    const std::optional<QString> shown = noResultsText();
    searchMode_ = on;
    if (!on) searchQuery_.clear();
    if (!rebuildRows() && noResultsText() != shown) emit listChanged();
    emit searchChanged();
}

void ChatScreenState::setSearchQuery(const QString& text) {
    // Trimmed before the comparison, so a space typed after "abc" gives the same query and causes
    // no rebuild.
    const QString query = text.trimmed();
    if (query == searchQuery_) return;
    const std::optional<QString> shown = noResultsText();
    searchQuery_ = query;
    // The list can stay empty from one query to the next while its text names the query.
    if (!rebuildRows() && noResultsText() != shown) emit listChanged();
    emit searchChanged();
}

bool ChatScreenState::showsSenderStrip() const {
    return searchMode_ && isGroup() && !senderUsers_.isEmpty();
}

QList<SenderChip> ChatScreenState::senderChips() const {
    QList<SenderChip> out;
    // In the order the senders were first seen in the list.
    QSet<QString> seen;
    // messages_ runs from the oldest loaded message to the newest, so senders A, B, A give the
    // chips A, B. A sender with no entry in senderUsers_ gets no chip.
    for (const FsMessage& m : messages_) {
        const auto user = senderUsers_.constFind(m.senderId);
        if (user == senderUsers_.cend() || seen.contains(m.senderId)) continue;
        seen.insert(m.senderId);
        out.append(MessageSearch::senderChip(*user, contacts_.nameFor(user->phoneE164)));
    }
    return out;
}

// Depends on rows_, so it describes the current query only after rebuildRows() has run. A
// conversation without messages gives no text, since it is not the search that left the list
// empty.
std::optional<QString> ChatScreenState::noResultsText() const {
    if (!searchMode_ || searchQuery_.isEmpty() || !rows_.isEmpty() || messages_.isEmpty())
        return std::nullopt;
    return MessageSearch::noResultsText(searchQuery_);
}

// --- selection

void ChatScreenState::toggleSelected(const QString& messageId) {
    // Looked up in the selection first, so a message can be deselected even when it is no longer
    // among the loaded ones.
    const auto it = std::find_if(selection_.begin(), selection_.end(),
                                 [&messageId](const FsMessage& m) { return m.id == messageId; });
    if (it != selection_.end()) {
        selection_.erase(it);
    } else {
        const std::optional<FsMessage> message = messageById(messageId);
        if (!message) return;
        // Felt only for the pick that starts a selection, so the test has to come before the
        // append.
        if (selection_.isEmpty())
            platform::Haptics::instance().feedback(platform::HapticKind::selection);
        selection_.append(*message);
    }
    rebuildRows();
    emit selectionChanged();
}

void ChatScreenState::clearSelection() {
    if (selection_.isEmpty()) return;
    selection_.clear();
    rebuildRows();
    emit selectionChanged();
}

void ChatScreenState::copySelected() {
    const std::optional<message_actions::CopyPlan> plan = message_actions::copyPlan(selection_);
    // The selection stays when there is nothing to copy, so the user can still change it or use it
    // for another action.
    if (!plan) {
        emit notice(QStringLiteral("No text to copy in the selected messages."));
        return;
    }
    base::runDetached(platform::Clipboard::instance().setText(plan->text),
                      QStringLiteral("[chat] copy "));
    emit notice(message_actions::copiedText(plan->count));
    clearSelection();
}

void ChatScreenState::copyMessage(const FsMessage& message) {
    // A message without text is skipped silently, unlike in copySelected(), and the selection is
    // left alone.
    if (!message.body || message.body->isEmpty()) return;
    base::runDetached(platform::Clipboard::instance().setText(*message.body),
                      QStringLiteral("[chat] copy "));
    emit notice(QStringLiteral("Copied"));
}

QList<FsMessage> ChatScreenState::takeForwardSelection() {
    // The ordered list is built first, because clearSelection() empties the list it is built from.
    QList<FsMessage> out = message_actions::forwardOrder(selection_);
    clearSelection();
    return out;
}

// Worked out anew from the current selection at each call: the screen uses it for its question,
// and deleteSelected() asks for it again.
message_actions::DeletePlan ChatScreenState::deletePlan() const {
    return message_actions::deletePlan(selection_, myUid_);
}

QCoro::Task<> ChatScreenState::deleteSelected() {
    QPointer<ChatScreenState> self(this);
    const message_actions::DeletePlan plan = deletePlan();
    if (plan.mine.isEmpty()) {
        emit notice(QStringLiteral("You can only delete messages you sent yourself."));
        clearSelection();
        co_return;
    }
    // The loop works on locals alone, so the remaining deletes need no member of this object if
    // the conversation closes during a wait.
    ChatsRepo& chats = chats_;
    const QString chatId = args_.chatId;
    int deleted = 0;
    int failed = 0;
    QString firstError;
    for (const FsMessage& m : plan.mine) {
        // Caught inside the loop, so one failure does not stop the rest. With three messages and
        // the second refused, deleted is 2, failed is 1 and firstError holds the words for the
        // second.
        try {
            co_await chats.softDelete(chatId, m.id);
            ++deleted;
        } catch (const std::exception& e) {
            ++failed;
            if (firstError.isEmpty()) firstError = failureWords(FailedAction::DeleteMessage, e);
            base::log(QStringLiteral("[chat] delete ") + m.id + QStringLiteral(" failed: ") +
                      base::errorText(e));
        }
    }
    // The report and the clearing belong to an open conversation; the deletes themselves are done
    // by now.
    if (!self || !alive()) co_return;
    clearSelection();
    if (const std::optional<QString> report =
            message_actions::deleteReport(deleted, failed, plan.skipped, firstError)) {
        emit notice(*report);
    }
}

QCoro::Task<> ChatScreenState::deleteOne(FsMessage message) {
    QPointer<ChatScreenState> self(this);
    try {
        // Success gives no notice here; only a failure is reported.
        co_await chats_.softDelete(args_.chatId, message.id);
    } catch (const std::exception& e) {
        if (self && alive()) emit notice(failureText(FailedAction::DeleteMessage, e));
    }
}

QCoro::Task<> ChatScreenState::toggleStar(FsMessage message) {
    QPointer<ChatScreenState> self(this);
    // The wanted end state is sent, not a flip: with my id in starredBy, starred is true and false
    // is passed on.
    const bool starred = !myUid_.isEmpty() && message.starredBy.contains(myUid_);
    try {
        co_await chats_.toggleStar(args_.chatId, message.id, !starred);
    } catch (const std::exception& e) {
        if (self && alive()) emit notice(failureText(FailedAction::Star, e));
    }
}

// --- mute and calls

QCoro::Task<> ChatScreenState::mute(base::DateTime until) {
    if (myUid_.isEmpty()) co_return;
    QPointer<ChatScreenState> self(this);
    // Time zero of the epoch stands for unmuting; another value is the time the mute ends.
    const bool unmute = until.toMicrosecondsSinceEpoch() == 0;
    try {
        if (unmute) {
            co_await chats_.unmute(args_.chatId);
        } else {
            co_await chats_.setMuted(args_.chatId, until);
        }
    } catch (const std::exception& e) {
        if (self && alive()) emit notice(failureText(FailedAction::Mute, e));
        co_return;
    }
    if (self && alive())
        emit notice(unmute ? QStringLiteral("Notifications unmuted")
                           : QStringLiteral("Notifications muted"));
}

QCoro::Task<std::optional<FsCall>> ChatScreenState::ring(CallType type) {
    QPointer<ChatScreenState> self(this);
    CallsRepo& calls = CallsRepo::instance();
    // Read before the first wait; an empty id ends the call attempt below without a notice.
    const QString me = services_.currentUid().value_or(QString());
    const std::optional<FsChat> chat = co_await chats_.getChat(args_.chatId);
    if (!self || !alive() || me.isEmpty()) co_return std::nullopt;
    // A chat that was not found leaves no members and no kind, so it passes both tests below and
    // ends at the notice about the missing participant.
    const QStringList members = chat ? chat->memberIds : QStringList();
    const std::optional<FsChatType> kind =
        chat ? std::optional<FsChatType>(chat->type) : std::nullopt;
    // A chat of mine alone is Saved Messages, unless it is a group that the others left.
    if (kind == FsChatType::Self ||
        (kind != FsChatType::Group && members.size() == 1 && members.first() == me)) {
        emit notice(QStringLiteral("You can't call Saved Messages."));
        co_return std::nullopt;
    }
    if (kind == FsChatType::Group) {
        QStringList invitees;
        for (const QString& uid : members) {
            if (uid != me) invitees.append(uid);
        }
        if (invitees.isEmpty()) {
            emit notice(QStringLiteral("No one else is in this group yet."));
            co_return std::nullopt;
        }
        co_return co_await calls.ringGroup(args_.chatId, invitees, type);
    }
    const QString peer = firstOther(members, me);
    if (peer.isEmpty()) {
        emit notice(QStringLiteral("Couldn't find the other participant."));
        co_return std::nullopt;
    }
    // Exceptions are not caught here, so the caller has to turn a failed ring into a notice.
    co_return co_await calls.ring(peer, type);
}

QCoro::Task<std::optional<QString>> ChatScreenState::peerForInfo() {
    const std::optional<FsChat> chat = co_await chats_.getChat(args_.chatId);
    if (!chat) co_return std::nullopt;
    // Returns the first other member whatever the chat type, so groups have to be handled before
    // this is called.
    const QString peer = firstOther(chat->memberIds, myUid_);
    if (peer.isEmpty()) co_return std::nullopt;
    co_return peer;
}
