/*
 * Sends, reads, stars and clears chat messages, and keeps read marks and typing marks. Text and
 * attachments both go through sendMessage, which writes the message and the chat's summary in one
 * batch. The time-ordered readers hand out lists with the oldest message first, whichever way the
 * query ran, and the list readers pass documents through decodeOrSkip, so a list can be shorter
 * than its snapshot. Typing marks expire by age, so their watcher combines a query listener with a
 * repeating timer.
 */
#include <algorithm>
#include <memory>

#include "backend/backend.h"
#include "backend/firestore.h"
#include "backend/functions.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/random.h"
#include "base/timer.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/current_uid.h"
#include "core/firestore/field_reader.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/message_labels.h"
#include "core/firestore/message_limits.h"
#include "core/firestore/record_list.h"

// Messages, read marks and typing; chats and membership are in chats_repo.cpp.

namespace {

// A mark that is not renewed disappears at the first tick once it is 6 seconds old, so up to about
// 2 seconds later than that. A client that keeps typing has to call setTyping again within 6
// seconds to stay visible.
constexpr base::Millis kTypingTick{2000};
constexpr auto kTypingFresh = std::chrono::seconds(6);

// The others typing in one result: a typing mark whose server time is not resolved yet
// counts as fresh.
QStringList typingIds(const backend::QuerySnapshot& snap, const QString& me, base::DateTime now) {
    const base::DateTime cutOff = now - kTypingFresh;
    QStringList out;
    for (const backend::DocumentSnapshot& d : snap.docs()) {
        if (d.id() == me) continue;
        // A missing or non-boolean isTyping yields no value and so counts as not typing.
        if (d.get(QStringLiteral("isTyping")).asBool() != std::optional<bool>(true)) continue;
        const std::optional<backend::Timestamp> at =
            d.get(QStringLiteral("updatedAt")).asTimestamp();
        // The comparison is strict. At 12:00:10 the cut-off is 12:00:04: a mark from 12:00:04 is
        // dropped, one from 12:00:05 stays.
        if (at && !(at->toDateTime() > cutOff)) continue;
        out.append(d.id());
    }
    return out;
}

// One listener of watchTyping: the latest result and the timer that re-evaluates it.
struct TypingWatch {
    // Empty until the first snapshot arrives; ticks before that report nothing, so listeners don't
    // get a premature empty list.
    std::optional<backend::QuerySnapshot> latest;
    base::Timer tick;
    base::Subscription query;
};

}  // namespace

QCoro::Task<FsMessage> ChatsRepo::sendMessage(std::optional<QString> body, QString chatId,
                                              FsMsgType type, MessageExtras extras) const {
    const QString me = myUid();
    const backend::DocumentReference chatRef = paths_.chat(chatId);
    const backend::DocumentSnapshot chatDoc = co_await chatRef.get();
    // Read from the raw document, just to learn whose hidden flag has to be cleared below.
    const QStringList members =
        FieldReader(chatDoc.data(), chatDoc.path()).stringList(QStringLiteral("memberIds"));

    FsMessage m;
    m.id = base::uuidV4();
    m.chatId = chatId;
    m.senderId = me;
    m.type = type;
    m.createdAt = base::Clock::instance().now();
    m.body = body;
    // The quoted message is copied into the reply, so it can be shown without loading the
    // original. The copy does not follow later changes to the original by itself.
    if (extras.replyTo) {
        const FsMessage& r = *extras.replyTo;
        m.replyToId = r.id;
        m.replyToSenderId = r.senderId;
        m.replyToType = r.type;
        m.replyToAttachmentUrl = r.attachmentUrl;
        // A quoted body that is absent or only spaces is replaced by the label of its type, for
        // instance for a picture without a caption. Any other body is copied untrimmed.
        m.replyToBody = r.body && !r.body->trimmed().isEmpty() ? *r.body : messageTypeLabel(r.type);
    }
    m.attachmentUrl = extras.attachmentUrl;
    m.attachmentName = extras.attachmentName;
    m.attachmentSizeBytes = extras.attachmentSizeBytes;
    m.mimeType = extras.mimeType;

    // The summary uses the same id and time as the message, so the two can be matched. Here the
    // type label replaces only an absent body; an empty string stays empty.
    backend::Fields summary{
        {QStringLiteral("lastMessageBody"), body.value_or(messageTypeLabel(type))},
        {QStringLiteral("lastMessageAt"), m.createdAt},
        {QStringLiteral("lastSenderId"), me},
        {QStringLiteral("lastMessageId"), m.id}};
    // A new message brings the chat back into the list of every member who had hidden it.
    if (!members.isEmpty()) {
        backend::Array all;
        for (const QString& uid : members) all.append(uid);
        summary.insert(QStringLiteral("deletedFor"), backend::Value::arrayRemove(all));
    }
    // One batch: never a message without its summary, and nothing at all in a missing chat.
    backend::WriteBatch batch = backend_.firestore().batch();
    batch.set(paths_.chatMessage(chatId, m.id), m.toMap());
    // An update, unlike a set, fails on a document that doesn't exist, and that failure rejects
    // the whole batch. Changing it to a set would create a chat consisting of a summary alone.
    batch.update(chatRef, summary);
    co_await batch.commit();
    co_return m;
}

QCoro::Task<FsMessage> ChatsRepo::sendText(QString chatId, QString text,
                                           std::optional<FsMessage> replyTo) const {
    // The length is in UTF-16 units and is checked before anything is read or written. A text of
    // exactly the maximum length passes.
    if (text.size() > MessageLimits::kMaxTextLength) {
        throw base::ArgumentError(
            QStringLiteral("A message can be at most %L1 characters long; this one has %L2")
                .arg(MessageLimits::kMaxTextLength)
                .arg(text.size()));
    }
    MessageExtras extras;
    extras.replyTo = std::move(replyTo);
    co_return co_await sendMessage(text, chatId, FsMsgType::Text, std::move(extras));
}

QCoro::Task<FsMessage> ChatsRepo::sendAttachment(QString chatId, QString attachmentUrl,
                                                 std::optional<QString> caption, QString fileName,
                                                 QString mimeType, qint64 sizeBytes,
                                                 FsMsgType type) const {
    MessageExtras extras;
    extras.attachmentUrl = attachmentUrl;
    extras.attachmentName = fileName;
    extras.attachmentSizeBytes = sizeBytes;
    extras.mimeType = mimeType;
    co_return co_await sendMessage(caption, chatId, type, std::move(extras));
}

// The query runs newest first so that the limit keeps the latest messages, and the result is then
// reversed. With messages 1 to 5 and limit 3, the query gives 5, 4, 3 and the list is 3, 4, 5.
base::Stream<QList<FsMessage>> ChatsRepo::watchMessages(const QString& chatId, int limit) const {
    // The mapping runs for later snapshots, when the caller's string may be gone, so it captures
    // its own copy.
    const QString id = chatId;
    return paths_.chatMessages(chatId)
        .orderBy(QStringLiteral("createdAt"), true)
        .limit(limit)
        .snapshots()
        .map([id](const backend::QuerySnapshot& snap) {
            QList<FsMessage> out;
            out.reserve(snap.size());
            const QList<backend::DocumentSnapshot>& docs = snap.docs();
            const auto decode = [&id](const backend::DocumentSnapshot& d) {
                return FsMessage::fromDoc(d, id);
            };
            for (auto it = docs.crbegin(); it != docs.crend(); ++it) {
                if (auto m = record_list::decodeOrSkip(*it, decode)) out.append(std::move(*m));
            }
            return out;
        });
}

// Loads older history, oldest first, and excludes a message created exactly at before. An invalid
// chat id gives an empty list.
QCoro::Task<QList<FsMessage>> ChatsRepo::getMessagesBefore(
    QString chatId, base::DateTime before, int limit, std::optional<base::DateTime> from) const {
    if (!FirestorePaths::isValidId(chatId)) co_return {};
    backend::Query query = paths_.chatMessages(chatId)
                               .where(QStringLiteral("createdAt"), backend::FilterOp::Less, before)
                               .orderBy(QStringLiteral("createdAt"), true);
    // With from, the whole range from <= createdAt < before is loaded and limit is ignored.
    // Without it, limit picks the messages closest to before.
    if (from) {
        query = query.where(QStringLiteral("createdAt"), backend::FilterOp::GreaterOrEqual, *from);
    } else {
        query = query.limit(limit);
    }
    const backend::QuerySnapshot snap = co_await query.get();
    QList<FsMessage> out;
    out.reserve(snap.size());
    const QList<backend::DocumentSnapshot>& docs = snap.docs();
    const auto decode = [&chatId](const backend::DocumentSnapshot& d) {
        return FsMessage::fromDoc(d, chatId);
    };
    for (auto it = docs.crbegin(); it != docs.crend(); ++it) {
        if (auto m = record_list::decodeOrSkip(*it, decode)) out.append(std::move(*m));
    }
    co_return out;
}

// The lower bound is inclusive, so this joins up with getMessagesBefore: if both use the same
// instant T, a message created at T appears here and not there. Without before, the range stays
// open and new messages keep arriving. There is no limit on the count.
base::Stream<QList<FsMessage>> ChatsRepo::watchMessagesFrom(
    const QString& chatId, base::DateTime from, std::optional<base::DateTime> before) const {
    const QString id = FirestorePaths::isValidId(chatId) ? chatId : QStringLiteral("-");
    backend::Query query =
        paths_.chatMessages(id)
            .where(QStringLiteral("createdAt"), backend::FilterOp::GreaterOrEqual, from)
            .orderBy(QStringLiteral("createdAt"));
    if (before) query = query.where(QStringLiteral("createdAt"), backend::FilterOp::Less, *before);
    return query.snapshots().map([id](const backend::QuerySnapshot& snap) {
        QList<FsMessage> out;
        out.reserve(snap.size());
        const auto decode = [&id](const backend::DocumentSnapshot& d) {
            return FsMessage::fromDoc(d, id);
        };
        for (const backend::DocumentSnapshot& d : snap.docs()) {
            if (auto m = record_list::decodeOrSkip(d, decode)) out.append(std::move(*m));
        }
        return out;
    });
}

QCoro::Task<> ChatsRepo::softDelete(QString chatId, QString messageId) const {
    // The backend takes the text and the file out of the message, the chat's summary and
    // the replies quoting it, and removes the stored files: no member may do that alone.
    backend::Fields arguments;
    arguments.insert(QStringLiteral("chatId"), chatId);
    arguments.insert(QStringLiteral("messageId"), messageId);
    (void)co_await backend_.functions().call(QStringLiteral("deleteMessageForEveryone"), arguments);
}

QCoro::Task<std::optional<FsMessage>> ChatsRepo::getMessage(QString chatId,
                                                            QString messageId) const {
    if (!FirestorePaths::isValidId(chatId) || !FirestorePaths::isValidId(messageId))
        co_return std::nullopt;
    const backend::DocumentSnapshot doc = co_await paths_.chatMessage(chatId, messageId).get();
    if (!doc.exists()) co_return std::nullopt;
    // A single message is decoded directly, so an error from fromDoc reaches the caller instead of
    // being skipped as in the lists.
    co_return FsMessage::fromDoc(doc, chatId);
}

base::Stream<QList<FsMessage>> ChatsRepo::watchStarredMessages(const QString& chatId) const {
    // The uid is fixed when the stream is created. If nobody is signed in then, or the chat id is
    // invalid, the stream delivers one empty list and no query is started.
    const std::optional<QString> me = currentUid(backend_);
    if (!me || !FirestorePaths::isValidId(chatId)) return base::Stream<QList<FsMessage>>::just({});
    const QString id = chatId;
    return paths_.chatMessages(chatId)
        .whereArrayContains(QStringLiteral("starredBy"), *me)
        .snapshots()
        .map([id](const backend::QuerySnapshot& snap) {
            QList<FsMessage> out;
            for (const backend::DocumentSnapshot& d : snap.docs()) {
                auto m = record_list::decodeOrSkip(d, [&id](const backend::DocumentSnapshot& doc) {
                    return FsMessage::fromDoc(doc, id);
                });
                // Deleted messages can still carry stars, so they are filtered out here. The query
                // sets no order, so callers can't rely on the list being sorted by time.
                if (m && !m->isDeleted) out.append(std::move(*m));
            }
            return out;
        });
}

// The starred argument is the wanted state, not a flip, so repeating a call changes nothing. Array
// union and removal touch only this user's entry and keep stars set by others at the same moment.
QCoro::Task<> ChatsRepo::toggleStar(QString chatId, QString messageId, bool starred) const {
    const QString me = myUid();
    const backend::Array mine{me};
    const backend::Fields change{
        {QStringLiteral("starredBy"),
         starred ? backend::Value::arrayUnion(mine) : backend::Value::arrayRemove(mine)}};
    co_await paths_.chatMessage(chatId, messageId).update(change);
}

// Reads the current mark and the message first, and writes only if the mark would move to another
// message or its time doesn't yet cover this one.
QCoro::Task<> ChatsRepo::markRead(QString chatId, QString messageId) const {
    const QString me = myUid();
    const backend::DocumentReference ref = paths_.chatMember(chatId, me);
    const backend::DocumentSnapshot mine = co_await ref.get();
    // The mark's time is never before the message's own: a sender whose clock runs ahead
    // would otherwise leave the message unread (newer than the mark) for ever.
    std::optional<base::DateTime> sentAt;
    if (FirestorePaths::isValidId(messageId)) {
        const backend::DocumentSnapshot message =
            co_await paths_.chatMessage(chatId, messageId).get();
        if (const auto created = message.get(QStringLiteral("createdAt")).asTimestamp())
            sentAt = created->toDateTime();
    }
    const std::optional<backend::Timestamp> markedAt =
        mine.get(QStringLiteral("lastReadAt")).asTimestamp();
    // Without a known creation time there is nothing to compare, so the message id alone decides
    // whether the mark is current.
    const bool coversMessage = !sentAt || (markedAt && markedAt->toDateTime() >= *sentAt);
    if (mine.exists() && mine.get(QStringLiteral("lastReadMessageId")).asString() == messageId &&
        coversMessage) {
        co_return;
    }
    const base::DateTime now = base::Clock::instance().now();
    // If the message says 12:05 and the local clock 12:03, the mark gets 12:05. A second call then
    // finds the same id and a time that is not earlier, and returns without writing.
    const backend::Fields mark{
        {QStringLiteral("lastReadMessageId"), messageId},
        {QStringLiteral("lastReadAt"), sentAt && *sentAt > now ? *sentAt : now}};
    // Merging matters because the same member document holds the role and the pause, which a plain
    // set would erase.
    co_await ref.set(mark, backend::SetOptions::mergeFields());
}

// Stopping removes the document instead of storing false. Starting replaces it with a new server
// time, which is what watchTyping measures the age by.
QCoro::Task<> ChatsRepo::setTyping(QString chatId, bool typing) const {
    const QString me = myUid();
    const backend::DocumentReference ref = paths_.chatTypingUser(chatId, me);
    if (!typing) {
        co_await ref.remove();
        co_return;
    }
    const backend::Fields mark{{QStringLiteral("isTyping"), true},
                               {QStringLiteral("updatedAt"), backend::Value::serverTimestamp()}};
    co_await ref.set(mark);
}

// Each listener gets its own TypingWatch. Snapshots and ticks both run evaluate, so onData can
// deliver the same list repeatedly, at least once per tick while someone is signed in and a result
// has arrived.
base::Stream<QStringList> ChatsRepo::watchTyping(const QString& chatId) const {
    // The backend is captured as a pointer and must outlive the subscription; the paths are
    // copied.
    backend::Backend* backend = &backend_;
    const QString id = chatId;
    return base::Stream<QStringList>(
        [backend, id, paths = paths_](
            base::Stream<QStringList>::DataFn onData,
            base::Stream<QStringList>::ErrorFn onError) -> base::Subscription {
            auto watch = std::make_shared<TypingWatch>();
            // The timer and the query live inside the watch and hold these callbacks. A strong
            // pointer in them would make the watch own itself, and it would never be freed.
            std::weak_ptr<TypingWatch> weak = watch;
            auto evaluate = [weak, backend, onData] {
                std::shared_ptr<TypingWatch> w = weak.lock();
                if (!w || !w->latest) return;
                // The uid is looked up on each evaluation, so after a sign-out no further lists
                // are delivered.
                const std::optional<QString> me = currentUid(*backend);
                if (!me) return;
                onData(typingIds(*w->latest, *me, base::Clock::instance().now()));
            };
            watch->query = paths.chatTyping(id).listen(
                [weak, evaluate](const backend::QuerySnapshot& snap) {
                    if (std::shared_ptr<TypingWatch> w = weak.lock()) {
                        w->latest = snap;
                        evaluate();
                    }
                },
                onError);
            // Marks go stale without any new snapshot, so the list is evaluated again on a tick.
            watch->tick.start(kTypingTick, evaluate, true);
            // The subscription's cancel function holds the lasting strong reference that keeps the
            // watch alive. Timer and query are stopped before it is released.
            return base::Subscription([watch]() mutable {
                watch->tick.stop();
                watch->query.cancel();
                watch.reset();
            });
        });
}

// Deletes page by page, and resets the summary only after the last page. If a commit fails, the
// exception leaves the summary as it was, and a new call carries on with the messages that remain.
QCoro::Task<> ChatsRepo::clearChatMessages(QString chatId) const {
    const backend::CollectionReference messages = paths_.chatMessages(chatId);
    for (;;) {
        // No cursor is needed: the previous page is already deleted, so the first page is a new
        // one. This relies on each commit being awaited before the next query.
        const backend::QuerySnapshot page = co_await messages.limit(kClearPageSize).get();
        if (page.empty()) break;
        backend::WriteBatch batch = backend_.firestore().batch();
        for (const backend::DocumentSnapshot& d : page.docs()) {
            batch.remove(paths_.chatMessage(chatId, d.id()));
        }
        co_await batch.commit();
        // A short page must be the last one, which saves a query. When the count is an exact
        // multiple of the page size, the empty check above ends the loop instead.
        if (page.size() < kClearPageSize) break;
    }
    // The keys stay, with null values.
    const backend::Fields summary{{QStringLiteral("lastMessageBody"), nullptr},
                                  {QStringLiteral("lastMessageAt"), nullptr},
                                  {QStringLiteral("lastSenderId"), nullptr},
                                  {QStringLiteral("lastMessageId"), nullptr}};
    co_await paths_.chat(chatId).update(summary);
}
