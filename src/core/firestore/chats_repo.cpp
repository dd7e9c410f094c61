/*
 * Finds or creates direct and self chats, writes member documents, and serves live views of the
 * chat list, the unread count and the mute time. The streams look up the signed-in user when
 * someone starts listening, and capture the backend pointer and a copy of the paths, so they do
 * not depend on this object. Hiding a chat only adds the user to its "deletedFor" list:
 * watchMyChats filters on that list, and createOrGetDirect takes the user out again through
 * restoreForMe. Chat documents are written before their member documents or in the same batch.
 */
#include "core/firestore/chats_repo.h"

#include <QSet>
#include <algorithm>

#include "backend/backend.h"
#include "backend/firestore.h"
#include "base/clock.h"
#include "base/environment.h"
#include "base/log.h"
#include "base/random.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/readable_doc.h"
#include "core/firestore/record_list.h"
#include "core/firestore/unread_count_watch.h"

// Chats and membership; the message operations are in chats_repo_messages.cpp.

namespace {

const QString kMemberIds = QStringLiteral("memberIds");
const QString kDeletedFor = QStringLiteral("deletedFor");
const QString kType = QStringLiteral("type");

[[maybe_unused]] backend::Array toArray(const QStringList& ids) {
    backend::Array out;
    out.reserve(ids.size());
    for (const QString& id : ids) out.append(id);
    return out;
}

QList<FsChat> readChats(const backend::QuerySnapshot& snap) {
    return record_list::decodeEach(snap.docs(), FsChat::fromDoc);
}

// Direct chats in which nothing was ever sent carry only their creation time.
bool isUnusedDirect(const FsChat& c) {
    return c.type == FsChatType::Direct && !c.lastMessageBody && !c.lastSenderId && c.lastMessageAt;
}

}  // namespace

// Members are initialised in the order of their declaration, so backend_ must stay declared before
// paths_, which is built from it.
ChatsRepo::ChatsRepo() : backend_(backend::Backend::instance()), paths_(backend_.firestore()) {}

ChatsRepo& ChatsRepo::instance() {
    return base::Environment::current().get<ChatsRepo>();
}

QString ChatsRepo::myUid() const {
    return requireUid(backend_);
}

// The starting content of a member document. Writing it with a plain set replaces what was there,
// including pins and mute times, so it fits new members only.
backend::Fields ChatsRepo::memberMap(const QString& role) {
    return backend::Fields{{QStringLiteral("role"), role},
                           {QStringLiteral("joinedAt"), backend::Value::serverTimestamp()},
                           {QStringLiteral("isPinned"), false},
                           {QStringLiteral("isArchived"), false}};
}

// Fills the given batch up to the write limit, commits it and goes on with a fresh one. With one
// write already in the batch, 1200 uids and a limit of 500, the commits carry 499, 500 and 201
// members. With no uids, only the writes already in the batch are committed.
QCoro::Task<> ChatsRepo::writeMembers(QString chatId, QStringList uids, QString adminUid,
                                      backend::WriteBatch batch) const {
    // The writes already in `batch` (the chat itself) go in the first commit, so that a
    // failure can never leave a chat without its creator's admin document.
    qsizetype next = 0;
    while (true) {
        while (next < uids.size() && batch.size() < backend::WriteBatch::kMaxWrites) {
            const QString role =
                uids[next] == adminUid ? QStringLiteral("admin") : QStringLiteral("member");
            batch.set(paths_.chatMember(chatId, uids[next]), memberMap(role));
            ++next;
        }
        if (batch.size() > 0) co_await batch.commit();
        // Checked before a new batch is made, so a list that ends exactly at the limit causes no
        // further round.
        if (next >= uids.size()) break;
        batch = backend_.firestore().batch();
    }
}

base::Stream<int> ChatsRepo::watchUnreadCount(const QString& chatId) const {
    backend::Backend* backend = &backend_;
    // The user is looked up on each listen, not when the stream is made, so one stream object can
    // be listened to again after another sign-in.
    return base::Stream<int>([backend, paths = paths_, chatId](
                                 base::Stream<int>::DataFn onData,
                                 base::Stream<int>::ErrorFn onError) -> base::Subscription {
        const std::optional<QString> me = currentUid(*backend);
        if (!me) {
            auto alive = std::make_shared<bool>(true);
            base::detail::postGuarded(alive, [onError] {
                if (onError)
                    onError(
                        std::make_exception_ptr(base::StateError(QStringLiteral("Not signed in"))));
            });
            // Cancelling drops the subscription's hold on the flag that was given to postGuarded
            // along with the callback.
            return base::Subscription([alive]() mutable { alive.reset(); });
        }
        auto watch = std::make_shared<UnreadCountWatch>(paths, chatId, *me, std::move(onData),
                                                        std::move(onError));
        watch->start();
        // The cancel function shares ownership of the watch, which keeps it alive for as long as
        // the subscription holds that function.
        return base::Subscription([watch] { watch->stop(); });
    });
}

base::Stream<std::optional<base::DateTime>> ChatsRepo::watchMutedUntil(
    const QString& chatId) const {
    using Until = std::optional<base::DateTime>;
    backend::Backend* backend = &backend_;
    return base::Stream<Until>([backend, paths = paths_, chatId](
                                   base::Stream<Until>::DataFn onData,
                                   base::Stream<Until>::ErrorFn onError) -> base::Subscription {
        const std::optional<QString> me = currentUid(*backend);
        if (!me) {
            auto alive = std::make_shared<bool>(true);
            // Nobody signed in is reported as "not muted" here, where watchUnreadCount and
            // watchMyChats report an error.
            base::detail::postGuarded(alive, [onData] {
                if (onData) onData(std::nullopt);
            });
            return base::Subscription([alive]() mutable { alive.reset(); });
        }
        return paths.chatMember(chatId, *me)
            .listen(
                [onData](const backend::DocumentSnapshot& snap) {
                    const std::optional<backend::Timestamp> until =
                        snap.get(QStringLiteral("mutedUntil")).asTimestamp();
                    // The stored time is passed on even when it has already gone by, so a listener
                    // must compare it with the current time. No new event comes when the mute
                    // simply runs out.
                    if (onData) onData(until ? Until(until->toDateTime()) : std::nullopt);
                },
                std::move(onError));
    });
}

base::Stream<QList<FsChat>> ChatsRepo::watchMyChats() const {
    backend::Backend* backend = &backend_;
    using Chats = QList<FsChat>;
    return base::Stream<Chats>([backend, paths = paths_](
                                   base::Stream<Chats>::DataFn onData,
                                   base::Stream<Chats>::ErrorFn onError) -> base::Subscription {
        const std::optional<QString> me = currentUid(*backend);
        if (!me) {
            // Reported from the event loop, like every other stream event.
            auto alive = std::make_shared<bool>(true);
            base::detail::postGuarded(alive, [onError] {
                onError(std::make_exception_ptr(base::StateError(QStringLiteral("Not signed in"))));
            });
            return base::Subscription([alive]() mutable { alive.reset(); });
        }
        // Newest first. The limit applies before the filter below, so fewer chats than
        // kMyChatsLimit may be shown: 80 found with 5 hidden leave 75. Firestore leaves documents
        // without the sorted field out of such a query.
        const backend::Query query = paths.chats()
                                         .whereArrayContains(kMemberIds, *me)
                                         .orderBy(QStringLiteral("lastMessageAt"), true)
                                         .limit(kMyChatsLimit);
        return query.listen(
            [backend, onData, onError](const backend::QuerySnapshot& snap) {
                Chats shown;
                // A failure while reading any part of the snapshot goes to onError, and the partly
                // filled list is dropped.
                try {
                    // Asked anew for each snapshot, since the user may have signed out while the
                    // listener was running.
                    const QString uid = requireUid(*backend);
                    for (FsChat& c : readChats(snap)) {
                        if (c.deletedFor.contains(uid) || isUnusedDirect(c)) continue;
                        shown.append(std::move(c));
                    }
                } catch (...) {
                    onError(std::current_exception());
                    return;
                }
                // Called outside the try block, so that an exception thrown by the listener itself
                // is not reported back to it through onError.
                onData(shown);
            },
            onError);
    });
}

QCoro::Task<std::optional<FsChat>> ChatsRepo::getChat(QString chatId) const {
    // Checked before a document reference is built from the id.
    if (!FirestorePaths::isValidId(chatId)) co_return std::nullopt;
    const backend::DocumentSnapshot snap = co_await readable_doc::get(paths_.chat(chatId));
    if (!snap.exists()) co_return std::nullopt;
    co_return FsChat::fromDoc(snap);
}

QString ChatsRepo::directChatId(const QString& a, const QString& b) {
    // The comparison goes by character code and ignores the locale, so each device gets the same
    // order: "bob" and "alice" give "d_alice_bob" whichever side asks, and "Bob" sorts before
    // "alice" because capitals come first.
    const bool aFirst = QString::compare(a, b, Qt::CaseSensitive) <= 0;
    return QStringLiteral("d_") + (aFirst ? a : b) + u'_' + (aFirst ? b : a);
}

// Firestore accepts one array-contains condition per query, so the query matches me and the loop
// matches the peer. If several direct chats exist, the most recently active one wins, with the
// creation time standing in for a missing last message; on a tie the first one found stays.
QCoro::Task<std::optional<FsChat>> ChatsRepo::findExistingDirectWithPeer(QString me,
                                                                         QString peerUid) const {
    const backend::QuerySnapshot snap = co_await paths_.chats()
                                            .whereEqualTo(kType, QStringLiteral("direct"))
                                            .whereArrayContains(kMemberIds, me)
                                            .get();
    std::optional<FsChat> best;
    for (FsChat& c : readChats(snap)) {
        if (!c.memberIds.contains(peerUid)) continue;
        const base::DateTime at = c.lastMessageAt.value_or(c.createdAt);
        if (!best || at > best->lastMessageAt.value_or(best->createdAt)) best = std::move(c);
    }
    co_return best;
}

QCoro::Task<FsChat> ChatsRepo::restoreForMe(FsChat chat, QString me) const {
    // A chat that was not hidden is returned as it came, without any write.
    if (!chat.deletedFor.contains(me)) co_return chat;
    const backend::DocumentReference ref = paths_.chat(chat.id);
    // Removes only my id, so the chat stays hidden for another member who hid it.
    const backend::Fields change{{kDeletedFor, backend::Value::arrayRemove({me})}};
    co_await ref.update(change);
    // Read again so that the caller gets the stored state after the change, not the outdated copy
    // passed in.
    const backend::DocumentSnapshot again = co_await ref.get();
    co_return FsChat::fromDoc(again);
}

QCoro::Task<FsChat> ChatsRepo::createOrGetDirect(QString peerUid) const {
    const QString me = myUid();
    // The search by members comes first because an existing chat may be stored under an id other
    // than the one directChatId builds.
    if (std::optional<FsChat> found = co_await findExistingDirectWithPeer(me, peerUid)) {
        co_return co_await restoreForMe(*found, me);
    }
    const QString id = directChatId(me, peerUid);
    const backend::DocumentReference ref = paths_.chat(id);
    const backend::DocumentSnapshot existing = co_await ref.get();
    if (existing.exists()) co_return co_await restoreForMe(FsChat::fromDoc(existing), me);

    FsChat chat;
    chat.id = id;
    chat.type = FsChatType::Direct;
    chat.createdBy = me;
    chat.memberIds = QStringList{me, peerUid};
    chat.createdAt = base::Clock::instance().now();
    // The exception is kept and handled after the try block because co_await is not allowed inside
    // a catch handler.
    std::exception_ptr failure;
    try {
        co_await ref.set(chat.toMap());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The peer may have created it at the same moment.
        const backend::DocumentSnapshot again = co_await ref.get();
        // Both sides build the same id, so a chat the peer created in the meantime is found under
        // this reference, and no member documents are written from here.
        if (again.exists()) co_return FsChat::fromDoc(again);
        // The chat is still absent, so the write failed for another reason and the caller gets the
        // original exception.
        std::rethrow_exception(failure);
    }
    co_await writeMembers(id, chat.memberIds, me, backend_.firestore().batch());
    co_return chat;
}

QCoro::Task<std::optional<QString>> ChatsRepo::findDirectChatId(QString peerUid) const {
    const QString me = myUid();
    const backend::QuerySnapshot snap = co_await paths_.chats()
                                            .whereEqualTo(kType, QStringLiteral("direct"))
                                            .whereArrayContains(kMemberIds, me)
                                            .get();
    for (const FsChat& c : readChats(snap)) {
        if (c.memberIds.size() == 2 && c.memberIds.contains(peerUid)) co_return c.id;
    }
    co_return std::nullopt;
}

QCoro::Task<FsChat> ChatsRepo::createOrGetSelfChat() const {
    const QString me = myUid();
    const backend::QuerySnapshot snap = co_await paths_.chats()
                                            .whereEqualTo(kType, QStringLiteral("self"))
                                            .whereArrayContains(kMemberIds, me)
                                            .limit(1)
                                            .get();
    if (!snap.empty()) co_return FsChat::fromDoc(snap.docs().first());

    FsChat chat;
    // A random id is enough, because the self chat is found again by its type and member, not by
    // its id.
    chat.id = base::uuidV4();
    chat.type = FsChatType::Self;
    chat.createdBy = me;
    chat.memberIds = QStringList{me};
    chat.title = QStringLiteral("Saved Messages");
    chat.createdAt = base::Clock::instance().now();
    // One batch, so the chat and my admin document are stored together or not at all.
    backend::WriteBatch batch = backend_.firestore().batch();
    batch.set(paths_.chat(chat.id), chat.toMap());
    batch.set(paths_.chatMember(chat.id, me), memberMap(QStringLiteral("admin")));
    co_await batch.commit();
    co_return chat;
}

QCoro::Task<> ChatsRepo::deleteIfEmptyDirectChat(QString chatId) const {
    const QString me = myUid();
    const backend::DocumentReference ref = paths_.chat(chatId);
    const backend::DocumentSnapshot snap = co_await readable_doc::get(ref);
    if (!snap.exists()) co_return;
    const FsChat chat = FsChat::fromDoc(snap);
    // Only the creator of a direct chat may drop it here; in any other case the call ends quietly
    // without a change.
    if (chat.type != FsChatType::Direct || chat.createdBy != me) co_return;
    // One document is enough to show that the chat is in use. Messages flagged as deleted still
    // count, since the query does not filter on that flag.
    const backend::QuerySnapshot messages = co_await paths_.chatMessages(chatId).limit(1).get();
    if (!messages.empty()) co_return;
    backend::WriteBatch batch = backend_.firestore().batch();
    // The member documents are removed explicitly because Firestore does not delete subcollections
    // with their parent. The shared batch keeps the chat and its members from being removed only
    // in part.
    for (const QString& uid : chat.memberIds) batch.remove(paths_.chatMember(chatId, uid));
    batch.remove(ref);
    co_await batch.commit();
}

QCoro::Task<> ChatsRepo::deleteChatForMe(QString chatId) const {
    const QString me = myUid();
    // arrayUnion adds an id at most once, so hiding a chat twice changes nothing more. Messages
    // and membership are untouched.
    const backend::Fields change{{kDeletedFor, backend::Value::arrayUnion({me})}};
    co_await paths_.chat(chatId).update(change);
}

QCoro::Task<> ChatsRepo::setMuted(QString chatId, base::DateTime until) const {
    const QString me = myUid();
    const backend::Fields change{{QStringLiteral("mutedUntil"), until}};
    co_await paths_.chatMember(chatId, me).set(change, backend::SetOptions::mergeFields());
}

QCoro::Task<> ChatsRepo::unmute(QString chatId) const {
    const QString me = myUid();
    // The delete marker removes the single field, and the merge in the next statement keeps the
    // rest of the member document.
    const backend::Fields change{{QStringLiteral("mutedUntil"), backend::Value::deleteField()}};
    co_await paths_.chatMember(chatId, me).set(change, backend::SetOptions::mergeFields());
}

QCoro::Task<> ChatsRepo::blockUser(QString peerUid) const {
    const QString me = myUid();
    const backend::Fields block{{QStringLiteral("blockedAt"), backend::Value::serverTimestamp()}};
    // My own document changes with it, so that the peer's live copy of it is served anew
    // without what a block hides.
    const backend::Fields touched{{QStringLiteral("updatedAt"), backend::Value::serverTimestamp()}};
    backend::WriteBatch batch = backend_.firestore().batch();
    // The document is named after the peer, so blocking the same user again overwrites the entry
    // and renews its time instead of adding a second one.
    batch.set(paths_.user(me).collection(QStringLiteral("blocked")).doc(peerUid), block);
    // Merging is essential here: a plain set would replace my whole user document with this one
    // timestamp.
    batch.set(paths_.user(me), touched, backend::SetOptions{true});
    co_await batch.commit();
}
