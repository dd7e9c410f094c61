/*
 * Merges the starred messages of all my chats into one list and resolves their senders' names. The
 * chat list drives one subscription per chat; each delivery replaces that chat's entry, and
 * refresh() rebuilds the merged list, starts missing sender lookups and emits changed(). Rows are
 * built from these caches only when rows() is called.
 */
#include "features/chat/starred_messages_state.h"

#include <QPointer>

#include "base/async.h"
#include "base/clock.h"
#include "core/firestore/chats_repo.h"
#include "features/chat/chat_services.h"
#include "features/chat/starred_texts.h"

StarredMessagesState::StarredMessagesState(QObject* parent)
    : QObject(parent), chats_(ChatsRepo::instance()), services_(ChatServices::instance()) {}

StarredMessagesState::~StarredMessagesState() = default;

void StarredMessagesState::start() {
    // Without a signed-in user nothing is watched and the list stays empty.
    if (!services_.currentUid()) return;
    chatsSub_ = chats_.watchMyChats().listen([this](const QList<FsChat>& chats) { onChats(chats); },
                                             [](std::exception_ptr) {});
}

void StarredMessagesState::onChats(const QList<FsChat>& chats) {
    QSet<QString> ids;
    for (const FsChat& c : chats) {
        chatsById_.insert(c.id, c);
        ids.insert(c.id);
    }
    // Chats no longer in the list lose their subscription and their messages, so the refresh below
    // drops their rows. erase() returns the next entry, hence no increment in that branch.
    for (auto it = subs_.begin(); it != subs_.end();) {
        if (ids.contains(it->first)) {
            ++it;
            continue;
        }
        starred_.remove(it->first);
        it = subs_.erase(it);
    }
    for (const FsChat& c : chats) {
        // A chat already watched keeps its subscription, so a new chat snapshot does not restart
        // it.
        if (subs_.count(c.id)) continue;
        const QString chatId = c.id;
        subs_.emplace(chatId, chats_.watchStarredMessages(chatId).listen(
                                  [this, chatId](const QList<FsMessage>& messages) {
                                      onStarred(chatId, messages);
                                  },
                                  [](std::exception_ptr) {}));
    }
    refresh();
}

void StarredMessagesState::onStarred(const QString& chatId, const QList<FsMessage>& messages) {
    // A delivery for a chat that was just dropped would otherwise bring its rows back.
    if (!subs_.count(chatId)) return;
    starred_.insert(chatId, messages);
    refresh();
}

void StarredMessagesState::refresh() {
    all_ = starred_texts::merged(starred_);
    lookUpSenders();
    emit changed();
}

void StarredMessagesState::lookUpSenders() {
    for (const FsMessage& m : all_) {
        // Skips senders already resolved or being fetched: ten messages of one sender cause one
        // lookup.
        if (m.senderId.isEmpty() || senders_.contains(m.senderId) || pending_.contains(m.senderId))
            continue;
        // Marked before the lookup starts, so the next message of the same sender in this loop is
        // skipped.
        pending_.insert(m.senderId);
        base::runDetached(lookUp(m.senderId), QStringLiteral("[starred] sender "));
    }
}

QCoro::Task<> StarredMessagesState::lookUp(QString uid) {
    QPointer<StarredMessagesState> self(this);
    std::optional<FsUser> user;
    bool failed = false;
    try {
        user = co_await services_.fetchUser(uid);
    } catch (const std::exception&) {
        // The label stays "…".
        failed = true;
    }
    if (!self) co_return;
    pending_.remove(uid);
    // A failure is not stored, so the next refresh asks again. An answer without a user is stored
    // and not asked for again.
    if (failed) co_return;
    senders_.insert(uid, user);
    // The merged list is unchanged, so no refresh is needed: rows() reads the new name from
    // senders_.
    emit changed();
}

std::optional<FsChat> StarredMessagesState::chatOf(const QString& chatId) const {
    const auto it = chatsById_.constFind(chatId);
    if (it == chatsById_.cend()) return std::nullopt;
    return *it;
}

QList<StarredRowValue> StarredMessagesState::rows() const {
    // Read once, so all rows of one call measure their age from the same moment.
    const base::DateTime now = base::Clock::instance().now();
    QList<StarredRowValue> out;
    out.reserve(all_.size());
    for (const FsMessage& m : all_) {
        out.append({m, starred_texts::chatLabel(chatOf(m.chatId)),
                    starred_texts::senderLabel(senders_.value(m.senderId)),
                    starred_texts::preview(m), starred_texts::age(m.createdAt, now)});
    }
    return out;
}
