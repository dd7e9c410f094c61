/*
 * Builds the writes behind group chats and the live views of a group's members. Membership is held
 * twice, as the memberIds array on the chat document and as one document per person that carries
 * the role, so removing or banning someone changes both in one batch. Creating a group and adding
 * people put their chat change into a first batch and hand it to writeMembers. Leaving is a
 * removal of oneself after a check on the remaining admins, while deletion is left to a backend
 * function. Ids are validated before they become part of a path.
 */
#include <QSet>
#include <algorithm>

#include "backend/backend.h"
#include "backend/firestore.h"
#include "backend/functions.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/random.h"
#include "core/firestore/chats_repo.h"
#include "core/firestore/firestore_paths.h"
#include "core/firestore/readable_doc.h"

// Groups: creation, members, roles, bans, leaving and deletion.

const QString ChatsRepo::kLastAdminText =
    QStringLiteral("You're the only admin. Make another member an admin before you leave.");

namespace {

const QString kMemberIds = QStringLiteral("memberIds");
const QString kBannedIds = QStringLiteral("bannedIds");
const QString kRole = QStringLiteral("role");

backend::Array toArray(const QStringList& ids) {
    backend::Array out;
    out.reserve(ids.size());
    for (const QString& id : ids) out.append(id);
    return out;
}

// The title is trimmed before it is measured, so surrounding spaces don't count towards the limit.
// An empty result is passed back, not refused: createGroup throws on it, updateGroup leaves the
// old title in place. The length is QString's, in UTF-16 units, so one emoji can count as two.
QString checkedTitle(const QString& title) {
    const QString t = title.trimmed();
    if (t.size() > ChatsRepo::kMaxGroupTitle) {
        throw base::ArgumentError(QStringLiteral("A group name has at most %1 characters.")
                                      .arg(ChatsRepo::kMaxGroupTitle));
    }
    return t;
}

void requireChatId(const QString& chatId) {
    if (!FirestorePaths::isValidId(chatId))
        throw base::ArgumentError(QStringLiteral("No such chat"));
}

}  // namespace

// Validation and both size checks come before the first write, so a refused group leaves nothing
// behind. The returned FsChat is the object built here, not one read back from the backend.
QCoro::Task<FsChat> ChatsRepo::createGroup(QString title, std::optional<QString> description,
                                           QStringList memberIds, bool approvalRequired,
                                           bool onlyAdminsCanMessage,
                                           bool onlyAdminsCanAddMembers) const {
    const QString me = myUid();
    const QString name = checkedTitle(title);
    if (name.isEmpty()) throw base::ArgumentError(QStringLiteral("Group name is required"));
    const QString id = base::uuidV4();
    QStringList members{me};
    // Starting with the creator keeps them first and in the list once, even if the caller passes
    // their uid too. With me = a and memberIds = [b, b, a], the result is [a, b]. Invalid ids are
    // dropped silently.
    QSet<QString> seen{me};
    for (const QString& uid : memberIds) {
        if (seen.contains(uid) || !FirestorePaths::isValidId(uid)) continue;
        seen.insert(uid);
        members.append(uid);
    }
    // Counted after duplicates and invalid ids are gone and with the creator included, so the cap
    // applies to the people who would really be in the group.
    if (members.size() > kMaxGroupMembers) {
        throw base::StateError(
            QStringLiteral("Group too large — Zelqo caps groups at %1 members. You tried to "
                           "create one with %2.")
                .arg(kMaxGroupMembers)
                .arg(members.size()));
    }
    // A list holding just the creator's own uid or unusable ids ends up here with size 1 and is
    // refused.
    if (members.size() < 2) {
        throw base::StateError(
            QStringLiteral("A group needs at least one other member besides you. Search for a "
                           "colleague by @username and tap "
                           "\"Add\" first."));
    }
    base::log(QStringLiteral("[createGroup] id=%1 title=\"%2\" creator=%3 count=%4")
                  .arg(id, name, me)
                  .arg(members.size()));

    FsChat chat;
    chat.id = id;
    chat.type = FsChatType::Group;
    chat.createdBy = me;
    chat.memberIds = members;
    chat.createdAt = base::Clock::instance().now();
    chat.title = name;
    chat.description = description;
    chat.approvalRequired = approvalRequired;
    chat.onlyAdminsCanMessage = onlyAdminsCanMessage;
    chat.onlyAdminsCanAddMembers = onlyAdminsCanAddMembers;
    // This batch already holds the chat document when writeMembers receives it. It is not
    // committed here, so that is up to writeMembers.
    backend::WriteBatch first = backend_.firestore().batch();
    first.set(paths_.chat(id), chat.toMap());
    std::exception_ptr failure;
    try {
        co_await writeMembers(id, members, me, first);
    } catch (...) {
        failure = std::current_exception();
    }
    // The caught error is logged and then rethrown unchanged, so the caller still sees the
    // original failure.
    if (failure) {
        base::log(QStringLiteral("[createGroup] commit FAILED for %1: %2")
                      .arg(id, base::errorText(failure)));
        std::rethrow_exception(failure);
    }
    base::log(QStringLiteral("[createGroup] commit OK for ") + id);
    co_return chat;
}

// Returns how many people were really new, not how many were asked for. With memberIds [a, b] and
// uids [b, c, c], only c is added and the result is 1. If nobody is new, nothing is written.
QCoro::Task<int> ChatsRepo::addMembers(QString chatId, QStringList uids) const {
    if (uids.isEmpty()) co_return 0;
    requireChatId(chatId);
    const QString me = myUid();
    const backend::DocumentReference ref = paths_.chat(chatId);
    const backend::DocumentSnapshot snap = co_await readable_doc::get(ref);
    if (!snap.exists())
        throw base::StateError(QStringLiteral("Chat %1 does not exist").arg(chatId));
    const FsChat chat = FsChat::fromDoc(snap);
    // Seeding the set with the current members lets one test skip both existing members and
    // repeats within uids.
    QSet<QString> seen(chat.memberIds.begin(), chat.memberIds.end());
    QStringList fresh;
    QStringList unbanned;
    for (const QString& uid : uids) {
        if (seen.contains(uid) || !FirestorePaths::isValidId(uid)) continue;
        seen.insert(uid);
        fresh.append(uid);
        // Only bans that exist are collected, so bannedIds is left out of the update when none of
        // the new people was banned.
        if (chat.bannedIds.contains(uid)) unbanned.append(uid);
    }
    if (fresh.isEmpty()) co_return 0;
    backend::Fields change{{kMemberIds, backend::Value::arrayUnion(toArray(fresh))}};
    // Re-adding lifts the ban; the backend lets only an admin do that.
    if (!unbanned.isEmpty())
        change.insert(kBannedIds, backend::Value::arrayRemove(toArray(unbanned)));
    backend::WriteBatch first = backend_.firestore().batch();
    first.update(ref, change);
    // The third argument is where createGroup passes the creator's uid; it is empty here because
    // these people join an existing group.
    co_await writeMembers(chatId, fresh, QString(), first);
    base::log(
        QStringLiteral("[addMembers] chat=%1 by=%2 added=%3").arg(chatId, me).arg(fresh.size()));
    co_return int(fresh.size());
}

// An absent argument means "leave as it is". A blank title is also ignored, whereas an empty
// avatarUrl removes the picture. If no field is left to change, no write is made.
QCoro::Task<> ChatsRepo::updateGroup(QString chatId, std::optional<QString> title,
                                     std::optional<QString> avatarUrl) const {
    requireChatId(chatId);
    backend::Fields change;
    if (title) {
        const QString t = checkedTitle(*title);
        if (!t.isEmpty()) change.insert(QStringLiteral("title"), t);
    }
    if (avatarUrl) {
        change.insert(QStringLiteral("avatarUrl"), avatarUrl->isEmpty()
                                                       ? backend::Value::deleteField()
                                                       : backend::Value(*avatarUrl));
    }
    if (change.isEmpty()) co_return;
    co_await paths_.chat(chatId).update(change);
}

QCoro::Task<> ChatsRepo::deleteGroup(QString chatId) const {
    (void)myUid();
    requireChatId(chatId);
    const backend::DocumentSnapshot snap = co_await readable_doc::get(paths_.chat(chatId));
    // A chat that is already gone counts as deleted, so repeating the call is not an error.
    if (!snap.exists()) co_return;
    if (FsChat::fromDoc(snap).type != FsChatType::Group) {
        throw base::StateError(QStringLiteral("deleteGroup only works on group chats."));
    }
    // The backend marks it deleted and removes its content, which no client may do alone.
    const QString function = QStringLiteral("deleteGroup");
    backend::Fields arguments;
    arguments.insert(QStringLiteral("chatId"), chatId);
    (void)co_await backend_.functions().call(function, arguments);
}

base::Stream<std::optional<FsChat>> ChatsRepo::watchChat(const QString& chatId) const {
    // An id that fails the check is replaced by "-", so the caller still gets a stream instead of
    // an exception and the raw text never reaches the path.
    const QString id = FirestorePaths::isValidId(chatId) ? chatId : QStringLiteral("-");
    return paths_.chat(id).snapshots().map(
        [](const backend::DocumentSnapshot& snap) -> std::optional<FsChat> {
            if (!snap.exists()) return std::nullopt;
            return FsChat::fromDoc(snap);
        });
}

// Ordering by joinedAt leaves out member documents without that field, as Firestore does for any
// ordered query, and the result is cut at kGroupMembersLimit. watchMembers has neither
// restriction. Both can contain banned people, because banMember keeps their document.
base::Stream<QList<FsGroupMember>> ChatsRepo::watchGroupMembers(const QString& chatId) const {
    const QString id = FirestorePaths::isValidId(chatId) ? chatId : QStringLiteral("-");
    return paths_.chatMembers(id)
        .orderBy(QStringLiteral("joinedAt"))
        .limit(kGroupMembersLimit)
        .snapshots()
        .map([](const backend::QuerySnapshot& snap) {
            QList<FsGroupMember> out;
            out.reserve(snap.size());
            for (const backend::DocumentSnapshot& d : snap.docs())
                out.append(FsGroupMember::fromDoc(d));
            return out;
        });
}

base::Stream<QList<FsGroupMember>> ChatsRepo::watchMembers(const QString& chatId) const {
    const QString id = FirestorePaths::isValidId(chatId) ? chatId : QStringLiteral("-");
    return paths_.chatMembers(id).snapshots().map([](const backend::QuerySnapshot& snap) {
        QList<FsGroupMember> out;
        out.reserve(snap.size());
        for (const backend::DocumentSnapshot& d : snap.docs())
            out.append(FsGroupMember::fromDoc(d));
        return out;
    });
}

QCoro::Task<> ChatsRepo::setMemberRole(QString chatId, QString uid, QString role,
                                       std::optional<base::DateTime> pausedUntil) const {
    (void)myUid();
    requireChatId(chatId);
    if (!FirestorePaths::isValidId(uid))
        throw base::ArgumentError(QStringLiteral("No such member"));
    backend::Fields change{{kRole, role}};
    // The key is written on each call, so setting a role without pausedUntil also ends an earlier
    // pause. Deleting a field inside a set needs the merge option, which also preserves the
    // document's other fields.
    change.insert(QStringLiteral("pausedUntil"),
                  pausedUntil ? backend::Value(backend::Timestamp::fromDateTime(*pausedUntil))
                              : backend::Value::deleteField());
    co_await paths_.chatMember(chatId, uid).set(change, backend::SetOptions{true});
}

QCoro::Task<> ChatsRepo::removeMember(QString chatId, QString uid) const {
    (void)myUid();
    requireChatId(chatId);
    if (!FirestorePaths::isValidId(uid))
        throw base::ArgumentError(QStringLiteral("No such member"));
    // Array and member document change together; separate writes could leave someone listed
    // without a document or the reverse. bannedIds is not touched, so a removed person can be
    // added again as usual.
    backend::WriteBatch batch = backend_.firestore().batch();
    batch.update(paths_.chat(chatId), {{kMemberIds, backend::Value::arrayRemove(toArray({uid}))}});
    batch.remove(paths_.chatMember(chatId, uid));
    co_await batch.commit();
}

QCoro::Task<> ChatsRepo::banMember(QString chatId, QString uid) const {
    (void)myUid();
    requireChatId(chatId);
    if (!FirestorePaths::isValidId(uid))
        throw base::ArgumentError(QStringLiteral("No such member"));
    backend::WriteBatch batch = backend_.firestore().batch();
    batch.update(paths_.chat(chatId), {{kMemberIds, backend::Value::arrayRemove(toArray({uid}))},
                                       {kBannedIds, backend::Value::arrayUnion(toArray({uid}))}});
    // Unlike removeMember, this keeps the member document and merges the banned role into it. The
    // uid moves from memberIds to bannedIds in the same batch, and addMembers later reads
    // bannedIds to know which bans to lift.
    batch.set(paths_.chatMember(chatId, uid),
              {{kRole, FsGroupMember::kBanned},
               {QStringLiteral("bannedAt"), backend::Value::serverTimestamp()}},
              backend::SetOptions{true});
    co_await batch.commit();
}

QCoro::Task<> ChatsRepo::leaveGroup(QString chatId) const {
    const QString me = myUid();
    requireChatId(chatId);
    const backend::DocumentSnapshot chatSnap = co_await readable_doc::get(paths_.chat(chatId));
    if (chatSnap.exists()) {
        const FsChat chat = FsChat::fromDoc(chatSnap);
        const backend::QuerySnapshot admins =
            co_await paths_.chatMembers(chatId).whereEqualTo(kRole, FsGroupMember::kAdmin).get();
        bool iAmAdmin = false;
        bool otherAdmin = false;
        for (const backend::DocumentSnapshot& d : admins.docs()) {
            if (d.id() == me) {
                iAmAdmin = true;
            } else if (chat.memberIds.contains(d.id())) {
                otherAdmin = true;
            }
        }
        // The last person may leave even as the only admin, since nobody would be left without
        // one.
        const bool othersStay = std::any_of(chat.memberIds.begin(), chat.memberIds.end(),
                                            [&me](const QString& id) { return id != me; });
        if (iAmAdmin && !otherAdmin && othersStay) throw base::StateError(kLastAdminText);
    }
    co_await removeMember(chatId, me);
}
