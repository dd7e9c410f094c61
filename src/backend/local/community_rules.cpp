#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <initializer_list>

#include "backend/deployment.h"
#include "backend/local/field_reads.h"
#include "backend/local/meeting_roles.h"
#include "backend/local/read_projection.h"
#include "backend/local/ruleset.h"
#include "backend/local/storage_rules.h"
#include "backend/path.h"
#include "backend/query.h"
#include "backend/timestamp.h"
#include "base/clock.h"

// The community's access policy: one table of path patterns, and for each who may read,
// create, update and delete. The helpers above the table are the conditions that take more
// than a line.

namespace backend::local {
namespace {

using C = const RuleContext&;

const QStringList kBackendOwnedUserFields{
    QStringLiteral("verified"),           QStringLiteral("autoApproved"),
    QStringLiteral("autoApprovedReason"), QStringLiteral("mciRegistration"),
    QStringLiteral("verifiedAt"),         QStringLiteral("verifiedBy")};

const Identity& who(C c) {
    return *c.request().identity;
}

QString chatPath(C c) {
    return QStringLiteral("chats/") + c["chatId"];
}

bool isMemberOf(const std::optional<Fields>& doc, const QString& uid) {
    return doc && listHas(doc->value(QStringLiteral("memberIds")), uid);
}

bool inChat(C c) {
    return c.member() && isMemberOf(c.get(chatPath(c)), c.me());
}

QString roleIn(const std::optional<Fields>& memberDoc) {
    return memberDoc ? memberDoc->value(QStringLiteral("role")).toString() : QString();
}

// An admin of the chat, by the member documents as this write leaves them (a new group's
// creator writes the others' member documents in the batch that makes them admin) ...
bool chatAdmin(C c) {
    return roleIn(c.getAfter(chatPath(c) + QStringLiteral("/members/") + c.me())) ==
           QLatin1String("admin");
}
// ... or as stored, for a change of one's own member document.
bool chatAdminBefore(C c) {
    return roleIn(c.get(chatPath(c) + QStringLiteral("/members/") + c.me())) ==
           QLatin1String("admin");
}

bool onlySelf(const QStringList& ids, const QString& me) {
    return ids.isEmpty() || ids == QStringList{me};
}

// users/{uid}: the phone number a write leaves must be the account's own.
bool phoneClaimOk(C c) {
    const QString phone = c.afterText("phoneE164");
    if (c.exists() && phone == c.beforeText("phoneE164")) return true;
    if (phone.isEmpty()) return true;
    const Identity& id = who(c);
    if (!id.phone.isEmpty()) return phone == id.phone;
    if (!id.email.isEmpty() && phone.compare(id.email, Qt::CaseInsensitive) == 0) return true;
    // An account without a verified number (e-mail sign-up) may name one as unverified.
    return c.after("phoneVerified").asBool() != true;
}

// users/{uid}: a number shown as verified is the one the authentication service verified.
bool phoneVerifiedOk(C c) {
    if (c.after("phoneVerified").asBool() != true) return true;
    if (c.exists() && c.before("phoneVerified") == Value(true) &&
        c.keepsUnchanged({QStringLiteral("phoneE164")}))
        return true;
    const Identity& id = who(c);
    return !id.phone.isEmpty() && c.afterText("phoneE164") == id.phone;
}

// A time the client stamped with the server's clock: the commit's own moment, give or take
// the time the commit takes.
bool isServerTimeNow(C c, const char* key) {
    constexpr auto kSkew = std::chrono::seconds(2);
    const std::optional<Timestamp> at = c.after(key).asTimestamp();
    if (!at) return false;
    const base::DateTime now = base::Clock::instance().now();
    const base::DateTime stamped = at->toDateTime();
    return stamped >= now - kSkew && stamped <= now + kSkew;
}

// Fields the program stamps with the server's clock hold nothing else once written: no date
// decades ahead that would keep someone "online" or a document on top.
bool serverTimesOk(C c, std::initializer_list<const char*> keys) {
    const QStringList changed = c.changedKeys();
    for (const char* key : keys) {
        if (!changed.contains(QString::fromLatin1(key)) || c.after(key).isNull()) continue;
        if (!isServerTimeNow(c, key)) return false;
    }
    return true;
}

// A time the sender's own clock stamped (a message's, a chat's): near the store's clock, which
// every program on this machine shares.
bool isClientTimeNow(C c, const char* key) {
    constexpr auto kSkew = std::chrono::minutes(5);
    const std::optional<Timestamp> at = c.after(key).asTimestamp();
    if (!at) return false;
    const base::DateTime now = base::Clock::instance().now();
    const base::DateTime stamped = at->toDateTime();
    return stamped >= now - kSkew && stamped <= now + kSkew;
}

bool clientTimesOk(C c, std::initializer_list<const char*> keys) {
    const QStringList changed = c.changedKeys();
    for (const char* key : keys) {
        if (!changed.contains(QString::fromLatin1(key)) || c.after(key).isNull()) continue;
        if (!isClientTimeNow(c, key)) return false;
    }
    return true;
}

bool backendOwnedFieldsAtDefault(C c) {
    for (const QString& k : kBackendOwnedUserFields) {
        const Value v = c.request().after->value(k);
        if (v.isNull()) continue;
        const bool isFlag = k == QLatin1String("verified") || k == QLatin1String("autoApproved");
        if (!(isFlag && v == Value(false))) return false;
    }
    return true;
}

// The account move: a new user document may carry the backend's fields of an account
// stored under the caller's verified number.
bool copiesAccountOfMyPhone(C c) {
    const Identity& id = who(c);
    if (id.phone.isEmpty() || c.afterText("phoneE164") != id.phone) return false;
    for (const auto& [uid, data] :
         c.request().findWhere(QStringLiteral("users"), QStringLiteral("phoneE164"), id.phone, 5)) {
        if (uid == c.me()) continue;
        bool same = true;
        for (const QString& k : kBackendOwnedUserFields)
            same = same && data.value(k) == c.request().after->value(k);
        if (same) return true;
    }
    return false;
}

// users/{uid}: the handle a write leaves ("@name") is the one the account holds in the
// reservations, as the same batch leaves them (a profile's save reserves and sets it at once).
bool handleReserved(C c) {
    const QString name = c.afterText("username");
    if (name.isEmpty() || (c.exists() && name == c.beforeText("username"))) return true;
    const auto reservation = c.getAfter(QStringLiteral("usernames/") + name.toLower());
    return reservation && textOf(*reservation, QStringLiteral("uid")) == c.me();
}

// usernames/{name}: a reservation is released only while the owner's document does not show
// it; else the name could be taken by someone else and shown by both.
bool releasesUnusedName(C c) {
    const auto mine = c.getAfter(QStringLiteral("users/") + c.me());
    return !mine || textOf(*mine, QStringLiteral("username")).toLower() != c["name"];
}

// usernames/{name}: an account holds the one name its document shows as this batch leaves it;
// taking another releases, in the same batch, the one it showed before. No name is kept aside.
bool holdsOnlyThisName(C c) {
    const auto mine = c.getAfter(QStringLiteral("users/") + c.me());
    if (!mine || textOf(*mine, QStringLiteral("username")).toLower() != c["name"]) return false;
    const auto before = c.get(QStringLiteral("users/") + c.me());
    const QString previous =
        before ? textOf(*before, QStringLiteral("username")).toLower() : QString();
    if (previous.isEmpty() || previous == c["name"]) return true;
    const auto kept = c.getAfter(QStringLiteral("usernames/") + previous);
    return !kept || textOf(*kept, QStringLiteral("uid")) != c.me();
}

// The one username rule of the program: 3 to 24 of a-z, 0-9 and "_".
bool validUsername(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_]{3,24}$"));
    return pattern.match(name).hasMatch();
}

// "admin" is where members find support: only the deployment's support account holds it.
bool mayHoldUsername(C c) {
    if (c["name"] != QLatin1String("admin")) return true;
    const QString support = Deployment::instance().supportPhone();
    return !support.isEmpty() && who(c).phone == support;
}

bool blockedBy(C c, const QString& owner) {
    return ReadProjection::hasBlocked(owner, c.me(),
                                      [&c](const QString& path) { return c.get(path); });
}

// Either of the two blocked the other: neither reaches the other by a new way (a chat, a
// group, an addition, a ring).
bool blockedEitherWay(C c, const QString& other) {
    return blockedBy(c, other) ||
           ReadProjection::hasBlocked(c.me(), other,
                                      [&c](const QString& path) { return c.get(path); });
}

bool isGroup(const std::optional<Fields>& chat) {
    return chat && textOf(*chat, QStringLiteral("type")) == QLatin1String("group");
}

// Someone in a chat that is not a group (as listed in `chat`) has blocked the caller: the
// caller writes none of that chat's shared documents.
bool blockedByPeerIn(C c, const std::optional<Fields>& chat) {
    if (!chat || isGroup(chat)) return false;
    for (const QString& id : stringsOf(*chat, QStringLiteral("memberIds"))) {
        if (id != c.me() && blockedBy(c, id)) return true;
    }
    return false;
}

// A direct chat's other member who has blocked the caller receives nothing from them there.
bool blockedInDirectChat(C c) {
    return blockedByPeerIn(c, c.get(chatPath(c)));
}

// A group's member posts unless the group lets only admins post, or an admin paused them
// and the pause has not ended by the store's clock. Other chats have no such rules.
bool mayPostIn(C c) {
    const auto chat = c.get(chatPath(c));
    if (!isGroup(chat)) return true;
    const auto mine = c.get(chatPath(c) + QStringLiteral("/members/") + c.me());
    const QString role = roleIn(mine);
    if (chat->value(QStringLiteral("onlyAdminsCanMessage")) == Value(true) &&
        role != QLatin1String("admin"))
        return false;
    if (role != QLatin1String("paused")) return true;
    const std::optional<Timestamp> until = mine->value(QStringLiteral("pausedUntil")).asTimestamp();
    return !until || until->toDateTime() <= base::Clock::instance().now();
}

// The stored object a URL of the embedded storage names ("file:" URLs ending in
// ".../storage/o/<token>/<object path>"); none for anything else.
std::optional<QString> storedObjectOf(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("file") || !url.host().isEmpty() ||
        url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const QString file = url.toLocalFile();
    const QLatin1String marker("/storage/o/");
    const qsizetype at = file.lastIndexOf(marker);
    if (at < 0) return std::nullopt;
    const QString rest = file.mid(at + marker.size());
    const qsizetype slash = rest.indexOf(u'/');
    if (slash <= 0) return std::nullopt;
    const QString object = rest.mid(slash + 1);
    for (const QString& segment : object.split(u'/')) {
        if (!path::isValidSegment(segment)) return std::nullopt;
    }
    return object;
}

// A message's pictures and attachment are files of the embedded storage ("file:" URLs), never
// a web address that every reader's program would fetch, and each a chat attachment the
// sender may read: a file of this chat, or one forwarded from another chat they are in. A
// URL of anything else (someone's profile photo, a chat the sender is not in) would keep that
// file alive, or have a deletion remove it. (Which folder is the storage is checked by each
// client, which knows it.) The PDF rendition is the backend's to name.
bool storageUrlsOnly(C c) {
    if (!(c.exists()
              ? c.keepsUnchanged({QStringLiteral("previewUrl")}) || c.after("previewUrl").isNull()
              : c.after("previewUrl").isNull()))
        return false;
    for (const char* field : {"attachmentUrl", "thumbnailUrl"}) {
        const Value v = c.after(field);
        if (v.isNull() || v.toString().isEmpty() || (c.exists() && v == c.before(field))) continue;
        const std::optional<QString> object = storedObjectOf(v.toString());
        if (!object) return false;
        const storage_rules::Owner owner = storage_rules::ownerOf(*object);
        if (owner.place != storage_rules::Place::ChatAttachment) return false;
        if (owner.id != c["chatId"] &&
            !isMemberOf(c.getAfter(QStringLiteral("chats/") + owner.id), c.me()))
            return false;
    }
    return true;
}

// What the program sends; "system" lines are the backend's.
bool memberMessageType(C c) {
    static const QSet<QString> kTypes{QStringLiteral("text"),     QStringLiteral("image"),
                                      QStringLiteral("video"),    QStringLiteral("doc"),
                                      QStringLiteral("dicom"),    QStringLiteral("audio"),
                                      QStringLiteral("location"), QStringLiteral("contact")};
    const Value type = c.after("type");
    return type.isNull() || (type.asString() && kTypes.contains(type.toString()));
}

// What the chat lists and quotes show of a message without text of its own.
QStringList labelsOf(const QString& type) {
    static const QHash<QString, QStringList> kLabels{
        {QStringLiteral("image"), {QStringLiteral("📷 Photo")}},
        {QStringLiteral("video"), {QStringLiteral("🎥 Video")}},
        {QStringLiteral("doc"), {QStringLiteral("📄 Document")}},
        {QStringLiteral("dicom"),
         {QStringLiteral("🩻 DICOM"), QStringLiteral("🩻 DICOM scan")}},
        {QStringLiteral("audio"), {QStringLiteral("🎵 Audio")}},
        {QStringLiteral("location"), {QStringLiteral("📍 Location")}},
        {QStringLiteral("contact"), {QStringLiteral("👤 Contact")}},
    };
    QStringList out = kLabels.value(type.isEmpty() ? QStringLiteral("text") : type);
    out.append(out.isEmpty() ? QString() : QStringLiteral("Attachment"));
    return out;
}

// A message's text as a quote or a summary shows it: its body, or its type's label.
bool showsTextOf(const Fields& message, const QString& shown, bool trimmedBodyOnly) {
    const Value body = message.value(QStringLiteral("body"));
    if (const std::optional<QString> text = body.asString();
        text && (!trimmedBodyOnly || !text->trimmed().isEmpty()))
        return shown == *text;
    return labelsOf(textOf(message, QStringLiteral("type"))).contains(shown);
}

// A reply quotes a message of the chat as it stands: its sender, type, file and words, never
// words it did not say. Without a quoted message there is no quote.
bool replyQuoteOk(C c) {
    static const QStringList kQuote{
        QStringLiteral("replyToBody"), QStringLiteral("replyToSenderId"),
        QStringLiteral("replyToType"), QStringLiteral("replyToAttachmentUrl")};
    const QString quotedId = c.afterText("replyToId");
    if (c.after("replyToId").isNull()) {
        for (const QString& k : kQuote) {
            if (!c.afterData().value(k).isNull()) return false;
        }
        return true;
    }
    if (!path::isValidSegment(quotedId)) return false;
    const auto quoted = c.getAfter(chatPath(c) + QStringLiteral("/messages/") + quotedId);
    if (!quoted || quoted->value(QStringLiteral("isDeleted")) == Value(true)) return false;
    const auto same = [&](const char* mine, const char* theirs) {
        const Value v = c.after(mine);
        return v.isNull() || v == quoted->value(QString::fromLatin1(theirs));
    };
    const Value type = c.after("replyToType");
    const QString quotedType = textOf(*quoted, QStringLiteral("type"));
    const bool typeOk =
        type.isNull() ||
        type.toString() == (quotedType.isEmpty() ? QStringLiteral("text") : quotedType);
    const Value body = c.after("replyToBody");
    return same("replyToSenderId", "senderId") && same("replyToAttachmentUrl", "attachmentUrl") &&
           typeOk && (body.isNull() || showsTextOf(*quoted, body.toString(), true));
}

// chats/{chatId}/messages/{messageId}: only a member of the chat creates a message, and
// only as its sender, of a type members send, stamped with the time of sending.
bool messageCreateOk(C c) {
    return inChat(c) && c.afterText("senderId") == c.me() && memberMessageType(c) &&
           isClientTimeNow(c, "createdAt") && storageUrlsOnly(c) && replyQuoteOk(c) &&
           !blockedInDirectChat(c) && mayPostIn(c);
}

// A message deleted for everyone keeps nothing of what it showed.
bool deletionLeavesNothing(C c) {
    if (c.after("isDeleted") != Value(true)) return true;
    for (const char* field : {"body", "attachmentUrl", "attachmentName", "thumbnailUrl",
                              "previewUrl", "replyToBody", "replyToAttachmentUrl"}) {
        if (!c.after(field).isNull()) return false;
    }
    return true;
}

// Later changes: the sender edits, deletes for everyone and finishes uploads (never handing
// the message to someone else); any other member only adds or removes their own star.
bool messageUpdateOk(C c) {
    if (!inChat(c)) return false;
    const bool ownStarOnly =
        onlySelf(c.added("starredBy"), c.me()) && onlySelf(c.removed("starredBy"), c.me());
    // Where the other member blocked the caller, their messages there change no more.
    if (c.beforeText("senderId") == c.me() && !blockedInDirectChat(c)) {
        // A quote only goes, with the message's words.
        for (const char* quote : {"replyToId", "replyToBody", "replyToSenderId", "replyToType",
                                  "replyToAttachmentUrl"}) {
            if (!c.after(quote).isNull() && c.after(quote) != c.before(quote)) return false;
        }
        return c.keepsUnchanged({QStringLiteral("senderId"), QStringLiteral("type"),
                                 QStringLiteral("createdAt")}) &&
               storageUrlsOnly(c) && ownStarOnly && deletionLeavesNothing(c) &&
               serverTimesOk(c, {"editedAt", "liveStoppedAt", "updatedAt"});
    }
    return c.onlyChanges({QStringLiteral("starredBy")}) && ownStarOnly;
}

// usernames/{name}: the previous owner's account is stored under the caller's verified number.
bool movedFrom(C c, const QString& previousOwner) {
    const Identity& id = who(c);
    if (id.phone.isEmpty() || previousOwner.isEmpty()) return false;
    const auto previous = c.get(QStringLiteral("users/") + previousOwner);
    return previous && previous->value(QStringLiteral("phoneE164")).toString() == id.phone;
}

// The chat's summary shows its newest message: a member sets it only to a message of theirs
// in the chat, as this write leaves it ("lastMessageId"), with its time and its text (or its
// type's label); or clears it.
bool summaryOk(C c) {
    static const QStringList kSummary{
        QStringLiteral("lastMessageBody"), QStringLiteral("lastMessageAt"),
        QStringLiteral("lastSenderId"), QStringLiteral("lastMessageId")};
    const QStringList changed = c.changedKeys();
    if (std::none_of(kSummary.begin(), kSummary.end(),
                     [&changed](const QString& k) { return changed.contains(k); }))
        return true;
    const bool cleared = c.after("lastMessageBody").isNull() && c.after("lastSenderId").isNull() &&
                         c.after("lastMessageId").isNull();
    if (cleared) return true;
    const QString id = c.afterText("lastMessageId");
    if (c.afterText("lastSenderId") != c.me() || !path::isValidSegment(id)) return false;
    const auto message = c.getAfter(chatPath(c) + QStringLiteral("/messages/") + id);
    return message && textOf(*message, QStringLiteral("senderId")) == c.me() &&
           message->value(QStringLiteral("createdAt")) == c.after("lastMessageAt") &&
           showsTextOf(*message, c.afterText("lastMessageBody"), false);
}

bool chatUpdateOk(C c) {
    if (!c.member() || !listHas(c.before("memberIds"), c.me())) return false;
    if (!c.keepsUnchanged(
            {QStringLiteral("createdBy"), QStringLiteral("type"), QStringLiteral("createdAt")}))
        return false;
    if (c.beforeText("type") != QLatin1String("group")) {
        // Someone who blocked the caller keeps the chat as they left it: the caller only
        // hides or shows it for themselves.
        if (blockedByPeerIn(c, c.beforeData())) {
            return c.onlyChanges({QStringLiteral("deletedFor")}) &&
                   onlySelf(c.added("deletedFor"), c.me()) &&
                   onlySelf(c.removed("deletedFor"), c.me());
        }
        return c.keepsUnchanged({QStringLiteral("memberIds")}) &&
               onlySelf(c.added("deletedFor"), c.me()) && summaryOk(c);
    }
    // Nobody adds someone they blocked, or who blocked them, admins included.
    for (const QString& id : c.added("memberIds")) {
        if (blockedEitherWay(c, id)) return false;
    }
    if (!summaryOk(c)) return false;
    if (chatAdmin(c)) return true;
    // The summary is a post too.
    const QStringList changed = c.changedKeys();
    if ((changed.contains(QStringLiteral("lastMessageBody")) ||
         changed.contains(QStringLiteral("lastSenderId"))) &&
        !mayPostIn(c))
        return false;
    // A member of a group sends (summary), hides the chat for themselves, adds colleagues
    // who are not banned, and leaves; settings, removals, bans and clears are the admins'.
    if (!c.onlyChanges({QStringLiteral("lastMessageBody"), QStringLiteral("lastMessageAt"),
                        QStringLiteral("lastSenderId"), QStringLiteral("lastMessageId"),
                        QStringLiteral("deletedFor"), QStringLiteral("memberIds")})) {
        return false;
    }
    if (!onlySelf(c.added("deletedFor"), c.me()) || !onlySelf(c.removed("memberIds"), c.me()))
        return false;
    // Members add colleagues only where the group says so (absent: admins only).
    if (!c.added("memberIds").isEmpty() && c.before("onlyAdminsCanAddMembers") != Value(false))
        return false;
    for (const QString& id : c.added("memberIds")) {
        if (listHas(c.before("bannedIds"), id)) return false;
    }
    const bool clearsSummary =
        changed.contains(QStringLiteral("lastMessageAt")) && c.after("lastMessageAt").isNull();
    return !clearsSummary;
}

// What a member writes into someone else's member document: the group's say over them (role,
// pause, ban) and, for a new one, the program's defaults. Their read mark, mute, pins and
// archive are their own.
bool othersMemberFieldsOk(C c) {
    if (!c.onlyChanges({QStringLiteral("role"), QStringLiteral("joinedAt"),
                        QStringLiteral("isPinned"), QStringLiteral("isArchived"),
                        QStringLiteral("pausedUntil"), QStringLiteral("bannedAt")}))
        return false;
    for (const char* flag : {"isPinned", "isArchived"}) {
        const Value v = c.after(flag);
        if (!v.isNull() && v != Value(false) && v != c.before(flag)) return false;
    }
    const Value paused = c.after("pausedUntil");
    if (!paused.isNull() && !paused.asTimestamp()) return false;
    return serverTimesOk(c, {"joinedAt", "bannedAt"});
}

bool memberDocWriteOk(C c) {
    if (!c.member()) return false;
    if (c["uid"] != c.me() && !othersMemberFieldsOk(c)) return false;
    const auto chat = c.getAfter(chatPath(c));
    if (!chat) return false;
    const QString uid = c["uid"];
    // Only a group has admins over others' member documents (a direct chat's creator holds
    // "admin" in their own); nobody writes the member document of someone who blocked them
    // in a chat that is not a group.
    if (uid != c.me() && !isGroup(chat) && (c.exists() || blockedBy(c, uid))) return false;
    const bool admin =
        (uid == c.me() ? chatAdminBefore(c) : chatAdmin(c)) && isMemberOf(chat, c.me());
    const QString role = c.afterText("role");
    if (uid == c.me()) {
        if (!c.exists()) {
            if (!isMemberOf(chat, c.me())) return false;
            return role.isEmpty() || role == QLatin1String("member") ||
                   (role == QLatin1String("admin") &&
                    chat->value(QStringLiteral("createdBy")).toString() == c.me());
        }
        return admin || c.keepsUnchanged({QStringLiteral("role"), QStringLiteral("pausedUntil"),
                                          QStringLiteral("bannedAt")});
    }
    // An admin's rights need membership: a removed or banned user is made admin by nobody.
    if (admin) return role != QLatin1String("admin") || isMemberOf(chat, uid);
    return !c.exists() && (role.isEmpty() || role == QLatin1String("member")) &&
           isMemberOf(chat, uid) && isMemberOf(chat, c.me());
}

bool memberDocDeleteOk(C c) {
    if (!c.member()) return false;
    const auto chat = c.get(chatPath(c));
    // One's own goes in a group only with leaving it: the role it holds (paused, banned) is
    // not shed by deleting it and staying.
    if (c["uid"] == c.me()) return !isGroup(chat) || !isMemberOf(c.getAfter(chatPath(c)), c.me());
    if (chat && !isGroup(chat)) {
        // an empty direct chat removed by its creator
        return chat->value(QStringLiteral("createdBy")).toString() == c.me() &&
               !blockedBy(c, c["uid"]);
    }
    return chatAdmin(c);
}

// The two uids of the id both members of a direct chat arrive at ("d_" + the smaller uid +
// "_" + the larger); none for an id of another form.
std::optional<QStringList> directChatUids(const QString& id) {
    if (!id.startsWith(QLatin1String("d_"))) return std::nullopt;
    const QStringList uids = id.mid(2).split(u'_');
    if (uids.size() != 2 || uids[0].isEmpty() || uids[1].isEmpty() ||
        QString::compare(uids[0], uids[1], Qt::CaseSensitive) > 0)
        return std::nullopt;
    return uids;
}

// That id, when it names the caller: whether it exists is the caller's own business (the
// store serves it only to its members, and to anyone else as missing).
bool directChatIdNamesMe(C c) {
    const std::optional<QStringList> uids = directChatUids(c["chatId"]);
    return uids && uids->contains(c.me());
}

// A new chat under that id is the direct chat of the two it names, so that nobody takes the
// id two others will open their chat under.
bool directChatIdFits(C c) {
    const std::optional<QStringList> uids = directChatUids(c["chatId"]);
    if (!uids) return true;
    const Array* members = c.after("memberIds").asArray();
    return c.afterText("type") == QLatin1String("direct") && members && members->size() == 2 &&
           listHas(c.after("memberIds"), uids->at(0)) && listHas(c.after("memberIds"), uids->at(1));
}

// A new chat is its creator's, with nobody in it who blocked them or whom they blocked, and
// nothing sent in it yet.
bool chatCreateOk(C c) {
    if (!c.member() || !listHas(c.after("memberIds"), c.me()) ||
        c.afterText("createdBy") != c.me() || !directChatIdFits(c))
        return false;
    for (const QString& id : stringsOf(c.afterData(), QStringLiteral("memberIds"))) {
        if (id != c.me() && blockedEitherWay(c, id)) return false;
    }
    for (const char* sent : {"lastMessageBody", "lastSenderId", "lastMessageId"}) {
        if (!c.after(sent).isNull()) return false;
    }
    return clientTimesOk(c, {"createdAt", "lastMessageAt"});
}

// A user's own sub-collections are part of their profile, verified or not.
bool ownsUserTree(C c) {
    return c.account() && c["uid"] == c.me();
}

// users/{uid}: members look colleagues up; an account nobody verified yet reads only its own
// document and, to move it, the older account of its verified number (a list of them only
// where its filter names that number or its own id).
bool userReadOk(C c) {
    if (c.member()) return true;
    if (!c.account()) return false;
    const QString& phone = who(c).phone;
    if (c.isList()) {
        return c.listedWhereEqual(kDocumentId, c.me()) ||
               (!phone.isEmpty() && c.listedWhereEqual("phoneE164", phone));
    }
    if (c["uid"] == c.me()) return true;
    return c.exists() && !phone.isEmpty() && c.beforeText("phoneE164") == phone;
}

// chats/{chatId}: its members; a list only of chats its filter puts the caller in. A group
// may be looked up through its link: the store then serves what the link shows of it
// (read_projection.h).
bool chatReadOk(C c) {
    if (!c.member()) return false;
    if (c.isList()) return c.listedWhereContains("memberIds", c.me());
    return listHas(c.before("memberIds"), c.me()) ||
           c.beforeText("type") == QLatin1String("group") || directChatIdNamesMe(c);
}

// linkRequests/{requestId}: the waiting desktop's, and the approving account's once approved.
bool linkRequestReadOk(C c) {
    if (!c.signedIn()) return false;
    if (c.isList())
        return c.listedWhereEqual("macUid", c.me()) || c.listedWhereEqual("approvedBy", c.me());
    return c.beforeText("macUid") == c.me() || c.beforeText("approvedBy") == c.me();
}

// Nobody is rung by someone they have blocked.
bool ringsSomeoneWhoBlocked(C c) {
    for (const QString& id : stringsOf(c.afterData(), QStringLiteral("memberIds"))) {
        if (id != c.me() && blockedEitherWay(c, id)) return true;
    }
    return false;
}

// --- calls, meetings, statuses

using Keys = QSet<QString>;

Keys keySet(const QStringList& keys) {
    return Keys(keys.cbegin(), keys.cend());
}

bool emptyOrAbsent(const Fields& data, const QString& key) {
    const Value v = data.value(key);
    return v.isNull() || (v.asArray() && v.asArray()->isEmpty());
}

// The write leaves no field but these.
bool writesOnly(C c, const Keys& allowed) {
    const Fields& after = c.afterData();
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!allowed.contains(it.key())) return false;
    }
    return true;
}

// The write leaves none of these fields.
bool writesNoneOf(C c, const Keys& keys) {
    for (const QString& k : keys) {
        if (c.afterData().contains(k)) return false;
    }
    return true;
}

// What is written with a meeting's end.
const Keys kMeetingEndFields{QStringLiteral("endedAt"), QStringLiteral("cancelledAt"),
                             QStringLiteral("cancelledBy"), QStringLiteral("cancelReason")};

// A list that gained at most the caller's own id and lost nothing (or, with `mayRemove`, that
// differs from the old one by the caller's id alone).
bool onlyOwnIdAdded(C c, const QString& key, bool mayRemove = false) {
    const Keys was = keySet(stringsOf(c.beforeData(), key));
    const Keys now = keySet(stringsOf(c.afterData(), key));
    const Keys own{c.me()};
    if (!(now - was - own).isEmpty()) return false;
    if (mayRemove) return (was - now - own).isEmpty();
    return (was - now).isEmpty();
}

bool inCall(C c) {
    return callMembers(c.beforeData()).contains(c.me());
}

// Named in the call at all: a member, an invitee or the callee. Whoever a call names can read
// it, so that no call can make a member's list of ringing calls unreadable.
bool namedInCall(const Fields& call, const QString& me) {
    return callMembers(call).contains(me) ||
           stringsOf(call, QStringLiteral("inviteeIds")).contains(me) ||
           textOf(call, QStringLiteral("calleeId")) == me;
}

bool isOverStatus(const QString& status) {
    return status == QLatin1String("ended") || status == QLatin1String("rejected") ||
           status == QLatin1String("missed");
}

// A list field holding strings only, each once.
std::optional<QStringList> distinctStrings(const Value& v) {
    const Array* a = v.asArray();
    if (!a) return std::nullopt;
    QStringList out;
    for (const Value& e : *a) {
        const std::optional<QString> s = e.asString();
        if (!s || s->isEmpty() || out.contains(*s)) return std::nullopt;
        out.append(*s);
    }
    return out;
}

// As the program tells them apart: a chat of its own, or more than one invitee.
bool isGroupCall(const Fields& call) {
    return call.value(QStringLiteral("chatId")).asString().has_value() ||
           stringsOf(call, QStringLiteral("inviteeIds")).size() > 1;
}

bool someoneElseJoined(const Fields& call, const QString& me) {
    const Fields& participants = call.value(QStringLiteral("participants")).toMap();
    for (auto it = participants.cbegin(); it != participants.cend(); ++it) {
        if (it.key() != me && it.value().asString() == QStringLiteral("joined")) return true;
    }
    return false;
}

// The caller rings: the members are the caller followed by the invitees (the callee among
// them), the caller joined and everyone else invited, rung now by the server's clock, in a
// room named after the call. A call never takes a meeting's id: its room would be the
// meeting's.
bool callCreateOk(C c) {
    const Fields& after = c.afterData();
    const QString& me = c.me();
    if (c.afterText("callerId") != me) return false;
    if (c.afterText("status") != QLatin1String("ringing")) return false;
    if (c.after("livekitRoom").asString() != c["callId"]) return false;
    if (!isServerTimeNow(c, "startedAt")) return false;
    for (const char* later : {"endedAt", "rungAt"}) {
        if (after.contains(QString::fromLatin1(later))) return false;
    }
    const std::optional<QStringList> members = distinctStrings(c.after("memberIds"));
    const std::optional<QStringList> invitees = distinctStrings(c.after("inviteeIds"));
    if (!members || !invitees || members->value(0) != me || invitees->contains(me)) return false;
    if (members->mid(1) != *invitees) return false;
    const Value callee = c.after("calleeId");
    if (!callee.isNull() && (!callee.asString() || (!callee.toString().isEmpty() &&
                                                    !invitees->contains(callee.toString()))))
        return false;
    const Value participantsValue = c.after("participants");
    if (!participantsValue.isNull() && !participantsValue.asMap()) return false;
    const Fields& participants = participantsValue.toMap();
    for (auto it = participants.cbegin(); it != participants.cend(); ++it) {
        const QString expected =
            it.key() == me ? QStringLiteral("joined") : QStringLiteral("invited");
        if (it.value().asString() != expected || !members->contains(it.key())) return false;
    }
    return !c.getAfter(QStringLiteral("meetings/") + c["callId"]);
}

// Whether my write may move the call to `to`. Only the backend misses a call or rings it
// again; an answer comes from an invitee who joins; a decline ends only a one-to-one call
// still ringing. Ending it for everyone: whoever is last in it, or either side of a one-to-one
// call who is in it; never someone only invited, or gone, while others are still in.
bool callStatusMoveOk(C c, const QString& mine) {
    const Fields& before = c.beforeData();
    const QString from = c.beforeText("status");
    const QString to = c.afterText("status");
    if (isOverStatus(from)) return false;
    const bool group = isGroupCall(before);
    const bool invitee = stringsOf(before, QStringLiteral("inviteeIds")).contains(c.me()) ||
                         textOf(before, QStringLiteral("calleeId")) == c.me();
    const QString mineBefore = textOf(before.value(QStringLiteral("participants")).toMap(), c.me());
    if (to == QLatin1String("answered")) {
        return !group && from == QLatin1String("ringing") && invitee &&
               mine == QLatin1String("joined");
    }
    if (to == QLatin1String("live")) {
        return group && (from == QLatin1String("ringing") || from == QLatin1String("answered")) &&
               invitee && mine == QLatin1String("joined");
    }
    if (to == QLatin1String("rejected")) {
        return !group && from == QLatin1String("ringing") && invitee &&
               mine == QLatin1String("declined");
    }
    if (to == QLatin1String("ended")) {
        if (!someoneElseJoined(before, c.me())) return true;
        return !group && mineBefore == QLatin1String("joined");
    }
    return false;
}

// Each member writes only their own entry of "participants", "status", "answeredAt",
// "connectedAt" and "endedAt"; a call that is over never changes status again, and nobody
// comes back into it.
bool callUpdateOk(C c) {
    if (!inCall(c)) return false;
    if (!c.onlyChanges({QStringLiteral("status"), QStringLiteral("answeredAt"),
                        QStringLiteral("connectedAt"), QStringLiteral("endedAt"),
                        QStringLiteral("participants")}))
        return false;
    const QStringList entries = c.changedEntries("participants");
    if (!entries.isEmpty() && entries != QStringList{c.me()}) return false;
    const Fields& now = c.after("participants").toMap();
    if (now.contains(c.me()) && !now.value(c.me()).asString()) return false;
    const QString mine = textOf(now, c.me());
    const bool over = isOverStatus(c.beforeText("status"));
    static const Keys kOwnStates{QStringLiteral("joined"), QStringLiteral("declined"),
                                 QStringLiteral("left"), QStringLiteral("hidden")};
    static const Keys kOwnStatesOnceOver{QStringLiteral("left"), QStringLiteral("hidden")};
    if (!entries.isEmpty() && !(over ? kOwnStatesOnceOver : kOwnStates).contains(mine))
        return false;
    const QStringList changed = c.changedKeys();
    const bool statusChanged = changed.contains(QStringLiteral("status"));
    if (statusChanged && !callStatusMoveOk(c, mine)) return false;
    const QString newStatus = c.afterText("status");
    // The moment of the first answer, stamped once with the answer itself.
    if (changed.contains(QStringLiteral("answeredAt"))) {
        if (!statusChanged || c.before("answeredAt").asTimestamp() ||
            (newStatus != QLatin1String("answered") && newStatus != QLatin1String("live")) ||
            !isServerTimeNow(c, "answeredAt"))
            return false;
    }
    // The moment media first flowed, stamped once by a member in the call while it lasts.
    if (changed.contains(QStringLiteral("connectedAt"))) {
        if (over || c.before("connectedAt").asTimestamp() || !isServerTimeNow(c, "connectedAt") ||
            textOf(c.beforeData().value(QStringLiteral("participants")).toMap(), c.me()) !=
                QLatin1String("joined"))
            return false;
    }
    if (changed.contains(QStringLiteral("endedAt"))) {
        return statusChanged &&
               (newStatus == QLatin1String("rejected") || newStatus == QLatin1String("ended"));
    }
    return true;
}

using meeting_roles::controls;
using meeting_roles::inMeeting;
using meeting_roles::isHostOf;
using meeting_roles::mayPublish;

// The meeting of a document below it, as stored (empty when there is none).
std::optional<Fields> meetingOf(C c) {
    return c.get(QStringLiteral("meetings/") + c["meetingId"]);
}

// The presentation belongs to the member presenting it (one who may publish), or to the host
// and co-hosts.
bool presentationChangeOk(C c) {
    const Fields& before = c.beforeData();
    if (controls(before, c.me())) return true;
    const Value was = c.before("presentation");
    const Value now = c.after("presentation");
    const bool wasOn = was.asMap() != nullptr;
    const bool nowOn = now.asMap() != nullptr;
    if (wasOn && textOf(*was.asMap(), QStringLiteral("presenterId")) != c.me())
        return false;  // someone else's deck
    if (nowOn && textOf(*now.asMap(), QStringLiteral("presenterId")) != c.me()) return false;
    return wasOn || mayPublish(before, c.me());
}

// The host creates it as host, with nothing yet of what the meeting-control functions set.
bool meetingCreateOk(C c) {
    const Fields& after = c.afterData();
    const QString status = c.afterText("status");
    const Value locked = c.after("locked");
    const Value recording = c.after("recordingStatus");
    return isHostOf(after, c.me()) &&
           stringsOf(after, QStringLiteral("memberIds")).value(0) == c.me() &&
           (status == QLatin1String("live") || status == QLatin1String("scheduled")) &&
           (!after.contains(QStringLiteral("livekitRoom")) ||
            c.afterText("livekitRoom") == c["meetingId"]) &&
           emptyOrAbsent(after, QStringLiteral("cohostIds")) &&
           emptyOrAbsent(after, QStringLiteral("speakerIds")) &&
           emptyOrAbsent(after, QStringLiteral("guestIds")) &&
           emptyOrAbsent(after, QStringLiteral("blockedIds")) &&
           (locked.isNull() || locked == Value(false)) &&
           (recording.isNull() || recording == Value(QStringLiteral("none"))) &&
           // the passcode lives in the meeting's secret
           !after.contains(QStringLiteral("passcode")) && writesNoneOf(c, kMeetingEndFields) &&
           // a meeting never takes a call's id: its room would be the call's
           !c.getAfter(QStringLiteral("calls/") + c["meetingId"]);
}

// Status moves forward only, and only by the host: scheduled to live, ended or cancelled;
// live to ended or cancelled; an ended or cancelled meeting stays so. The time and reason of
// the end go with the move that makes it.
bool meetingStatusMoveOk(C c) {
    if (!isHostOf(c.beforeData(), c.me())) return false;
    if (!c.changedKeys().contains(QStringLiteral("status"))) return false;
    const QString from = c.beforeText("status");
    const QString to = c.afterText("status");
    const bool fromLive = from == QLatin1String("live");
    if (from == QLatin1String("ended") || from == QLatin1String("cancelled")) return false;
    const bool forward = (to == QLatin1String("live") && !fromLive) ||
                         to == QLatin1String("ended") || to == QLatin1String("cancelled");
    if (!forward) return false;
    const Keys changed = keySet(c.changedKeys());
    if (changed.contains(QStringLiteral("endedAt")) && to != QLatin1String("ended")) return false;
    for (const QString& k : {QStringLiteral("cancelledAt"), QStringLiteral("cancelledBy"),
                             QStringLiteral("cancelReason")}) {
        if (changed.contains(k) && to != QLatin1String("cancelled")) return false;
    }
    return !changed.contains(QStringLiteral("cancelledBy")) || c.afterText("cancelledBy") == c.me();
}

bool meetingUpdateOk(C c) {
    // Written only by the meeting-control functions, or fixed at creation.
    static const Keys kFrozen{QStringLiteral("hostId"),          QStringLiteral("livekitRoom"),
                              QStringLiteral("createdAt"),       QStringLiteral("mode"),
                              QStringLiteral("maxParticipants"), QStringLiteral("cohostIds"),
                              QStringLiteral("speakerIds"),      QStringLiteral("locked"),
                              QStringLiteral("blockedIds"),      QStringLiteral("recordingStatus"),
                              QStringLiteral("passcode"),        QStringLiteral("hasPasscode")};
    Keys changed = keySet(c.changedKeys());
    if (changed.intersects(kFrozen)) return false;
    if (changed.remove(QStringLiteral("hiddenFor"))) {
        if (!inMeeting(c.beforeData(), c.me()) ||
            !onlyOwnIdAdded(c, QStringLiteral("hiddenFor"), true))
            return false;
    }
    if (changed.remove(QStringLiteral("presentation")) && !presentationChangeOk(c)) return false;
    const bool statusChanged = changed.remove(QStringLiteral("status"));
    if (statusChanged || changed.intersects(kMeetingEndFields)) {
        if (!meetingStatusMoveOk(c)) return false;
        changed.subtract(kMeetingEndFields);
    }
    return changed.isEmpty() || controls(c.beforeData(), c.me());
}

// Staff of the meeting: its host and co-hosts.
bool meetingStaff(C c) {
    const auto meeting = meetingOf(c);
    return c.member() && meeting && controls(*meeting, c.me());
}

// A join request is its owner's, stamped with the server's time, while the meeting is open
// to them.
bool joinRequestWriteOk(C c) {
    const auto meeting = meetingOf(c);
    if (!c.member() || c["uid"] != c.me() || !meeting) return false;
    const QString status = textOf(*meeting, QStringLiteral("status"));
    return c.afterText("uid") == c.me() &&
           writesOnly(c, {QStringLiteral("uid"), QStringLiteral("displayName"),
                          QStringLiteral("username"), QStringLiteral("requestedAt")}) &&
           isServerTimeNow(c, "requestedAt") &&
           !stringsOf(*meeting, QStringLiteral("blockedIds")).contains(c.me()) &&
           !meeting->value(QStringLiteral("locked")).asBool().value_or(false) &&
           status != QLatin1String("ended") && status != QLatin1String("cancelled");
}

// Requests of the caller that still wait: pending, and younger than a code's life by their
// server stamp.
int waitingLinkRequestsOf(C c) {
    constexpr auto kCodeLifetime = std::chrono::seconds(300);
    constexpr int kLookedAt = 500;
    const base::DateTime now = base::Clock::instance().now();
    int waiting = 0;
    for (const auto& [id, data] : c.request().findWhere(
             QStringLiteral("linkRequests"), QStringLiteral("macUid"), c.me(), kLookedAt)) {
        if (id == c["requestId"] ||
            textOf(data, QStringLiteral("status")) != QLatin1String("pending"))
            continue;
        const auto created = data.value(QStringLiteral("createdAt")).asTimestamp();
        if (created && created->toDateTime() + kCodeLifetime > now) ++waiting;
    }
    return waiting;
}

// A pairing request as the waiting desktop writes it: its own, pending, with a six-digit code
// and stamped with the server's time (from which the backend counts the code's life). One
// identity keeps a few waiting at most, so that no flood of codes makes a typed one ambiguous
// (a code two computers show is approved only through its QR code).
bool linkRequestCreateOk(C c) {
    constexpr int kWaitingPerIdentity = 3;
    static const QRegularExpression kSixDigits(QStringLiteral("^[0-9]{6}$"));
    return c.signedIn() && c.afterText("macUid") == c.me() &&
           waitingLinkRequestsOf(c) < kWaitingPerIdentity &&
           c.afterText("status") == QLatin1String("pending") &&
           writesOnly(c,
                      {QStringLiteral("macUid"), QStringLiteral("code"), QStringLiteral("status"),
                       QStringLiteral("platform"), QStringLiteral("deviceName"),
                       QStringLiteral("createdAt"), QStringLiteral("expiresAt")}) &&
           kSixDigits.match(c.afterText("code")).hasMatch() && isServerTimeNow(c, "createdAt");
}

// The passcode's secret: written once by the host, in the batch that creates the meeting.
bool passcodeSecretCreateOk(C c) {
    if (!c.member() || c["name"] != QLatin1String("passcode") || meetingOf(c)) return false;
    const auto created = c.getAfter(QStringLiteral("meetings/") + c["meetingId"]);
    return created && isHostOf(*created, c.me()) &&
           writesOnly(c, {QStringLiteral("salt"), QStringLiteral("sha256")});
}

bool storyAdmits(C c, const Fields& story) {
    return ReadProjection::storyAdmits(story, who(c),
                                       [&c](const QString& path) { return c.get(path); });
}

// A story lives at most a day from a creation time near the store's own clock.
bool storyTimesOk(C c) {
    constexpr auto kSkew = std::chrono::minutes(5);
    constexpr auto kLifetime = std::chrono::hours(24);
    const std::optional<Timestamp> created = c.after("createdAt").asTimestamp();
    const std::optional<Timestamp> expires = c.after("expiresAt").asTimestamp();
    if (!created || !expires) return false;
    const base::DateTime now = base::Clock::instance().now();
    const base::DateTime createdAt = created->toDateTime();
    const base::DateTime expiresAt = expires->toDateTime();
    return createdAt >= now - kSkew && createdAt <= now + kSkew && expiresAt > createdAt &&
           expiresAt <= createdAt + kLifetime;
}

bool statusUpdateOk(C c) {
    if (!c.member()) return false;
    const QStringList changed = c.changedKeys();
    if (changed.contains(QStringLiteral("authorId"))) return false;
    if (changed.contains(QStringLiteral("viewedBy")) &&
        (!onlyOwnIdAdded(c, QStringLiteral("viewedBy")) || !storyAdmits(c, c.beforeData())))
        return false;
    if ((changed.contains(QStringLiteral("createdAt")) ||
         changed.contains(QStringLiteral("expiresAt"))) &&
        !storyTimesOk(c))
        return false;
    return c.beforeText("authorId") == c.me() || c.onlyChanges({QStringLiteral("viewedBy")});
}

QList<Ruleset::Rule> communityTable() {
    const auto never = [](C) { return false; };
    // Everything but one's own profile, the gate and pairing is for verified members.
    const auto anyMember = [](C c) { return c.member(); };
    return {
        // Accounts. Members may look colleagues up; the backend's fields (verification,
        // registration) are never written by the account itself, and the number only as the
        // one the authentication service verified. The profile form and the verification gate
        // work on one's own document before anyone verified it.
        {QStringLiteral("users/{uid}"), userReadOk,
         [](C c) {
             return c.account() && c["uid"] == c.me() && phoneClaimOk(c) && phoneVerifiedOk(c) &&
                    handleReserved(c) && serverTimesOk(c, {"lastSeenAt", "currentSessionAt"}) &&
                    (backendOwnedFieldsAtDefault(c) || copiesAccountOfMyPhone(c));
         },
         [](C c) {
             return c.account() && c["uid"] == c.me() && phoneClaimOk(c) && phoneVerifiedOk(c) &&
                    handleReserved(c) && serverTimesOk(c, {"lastSeenAt", "currentSessionAt"}) &&
                    c.keepsUnchanged(kBackendOwnedUserFields);
         },
         [](C c) {
             // the account itself, or the move of an older account of the caller's number
             return c.account() &&
                    (c["uid"] == c.me() ||
                     (!who(c).phone.isEmpty() && c.beforeText("phoneE164") == who(c).phone));
         }},
        {QStringLiteral("users/{uid}/linked_devices/{deviceId}"), ownsUserTree, never, never,
         ownsUserTree},
        {QStringLiteral("users/{uid}/contact_book/{docId}"), ownsUserTree, never, never, never},
        {QStringLiteral("users/{uid}/{collection}/{docId}"), ownsUserTree, ownsUserTree,
         ownsUserTree, ownsUserTree},

        // Usernames belong to the account in their "uid". The profile form reserves one
        // before the account is verified, and asks for a name whether it is free; listing
        // them is the directory's.
        {QStringLiteral("usernames/{name}"),
         [](C c) { return c.member() || (c.account() && c.isGet()); },
         [](C c) {
             return c.account() && validUsername(c["name"]) && mayHoldUsername(c) &&
                    c.afterText("uid") == c.me() && holdsOnlyThisName(c);
         },
         [](C c) {
             return c.account() && validUsername(c["name"]) && mayHoldUsername(c) &&
                    c.afterText("uid") == c.me() &&
                    (c.beforeText("uid") == c.me() || movedFrom(c, c.beforeText("uid"))) &&
                    holdsOnlyThisName(c);
         },
         [](C c) { return c.account() && c.beforeText("uid") == c.me() && releasesUnusedName(c); }},

        // Chats: members only (a group's title may be looked up through its link).
        {QStringLiteral("chats/{chatId}"), chatReadOk, chatCreateOk, chatUpdateOk,
         [](C c) {
             return c.member() && c.beforeText("type") != QLatin1String("group") &&
                    c.beforeText("createdBy") == c.me() && !blockedByPeerIn(c, c.beforeData());
         }},
        {QStringLiteral("chats/{chatId}/messages/{messageId}"), inChat, messageCreateOk,
         messageUpdateOk,
         [](C c) {
             if (!inChat(c)) return false;
             if (c.beforeText("senderId") == c.me()) return true;
             // A direct chat is cleared by either member, unless the other blocked them.
             const auto chat = c.get(chatPath(c));
             return isGroup(chat) ? chatAdmin(c) : !blockedByPeerIn(c, chat);
         }},
        {QStringLiteral("chats/{chatId}/members/{uid}"),
         [](C c) { return c.member() && (c["uid"] == c.me() || inChat(c)); }, memberDocWriteOk,
         memberDocWriteOk, memberDocDeleteOk},
        // Typing is presence too: whoever blocked me does not see mine.
        {QStringLiteral("chats/{chatId}/typing/{uid}"), inChat,
         [](C c) { return c["uid"] == c.me() && inChat(c) && !blockedInDirectChat(c); },
         [](C c) { return c["uid"] == c.me() && inChat(c) && !blockedInDirectChat(c); },
         [](C c) { return c.member() && c["uid"] == c.me(); }},

        // Pairing requests: the waiting desktop's ("macUid"); the backend approves them.
        // Once signed in with the token, the desktop is the approving account and removes it.
        {QStringLiteral("linkRequests/{requestId}"), linkRequestReadOk, linkRequestCreateOk, never,
         [](C c) {
             return c.signedIn() &&
                    (c.beforeText("macUid") == c.me() || c.beforeText("approvedBy") == c.me());
         }},

        // Calls: read by those they name (listed where the filter names the caller); rung by
        // the caller; never deleted.
        {QStringLiteral("calls/{callId}"),
         [](C c) {
             if (!c.member()) return false;
             if (c.isList()) {
                 return c.listedWhereContains("memberIds", c.me()) ||
                        c.listedWhereContains("inviteeIds", c.me()) ||
                        c.listedWhereEqual("calleeId", c.me());
             }
             return namedInCall(c.beforeData(), c.me());
         },
         [](C c) { return c.member() && callCreateOk(c) && !ringsSomeoneWhoBlocked(c); },
         [](C c) { return c.member() && callUpdateOk(c); }, never},

        // Meetings: read by colleagues (the lobby shows a meeting to whoever has its link),
        // listed by their members where the filter says so; cancelled or ended, never deleted.
        {QStringLiteral("meetings/{meetingId}"),
         [](C c) {
             return c.member() && (c.isGet() || c.listedWhereContains("memberIds", c.me()) ||
                                   c.listedWhereEqual("hostId", c.me()));
         },
         [](C c) { return c.member() && meetingCreateOk(c); },
         [](C c) { return c.member() && meetingUpdateOk(c); }, never},
        {QStringLiteral("meetings/{meetingId}/participants/{identity}"),
         [](C c) {
             const auto meeting = meetingOf(c);
             return c.member() && meeting && inMeeting(*meeting, c.me());
         },
         never, never, never},
        {QStringLiteral("meetings/{meetingId}/joinRequests/{uid}"),
         [](C c) { return c.member() && (c["uid"] == c.me() || meetingStaff(c)); },
         joinRequestWriteOk, joinRequestWriteOk,
         [](C c) { return c.member() && (c["uid"] == c.me() || meetingStaff(c)); }},
        {QStringLiteral("meetings/{meetingId}/joinApprovals/{uid}"),
         [](C c) { return c.member() && (c["uid"] == c.me() || meetingStaff(c)); },
         [](C c) {
             return meetingStaff(c) && c.afterText("uid") == c["uid"] &&
                    c.afterText("approvedBy") == c.me();
         },
         [](C c) {
             return meetingStaff(c) && c.afterText("uid") == c["uid"] &&
                    c.afterText("approvedBy") == c.me();
         },
         meetingStaff},
        // Never read by a client; the passcode attempts are the stand-in's own (no rule).
        {QStringLiteral("meetings/{meetingId}/secrets/{name}"), never, passcodeSecretCreateOk,
         never, never},

        // Statuses: read by the author and the colleagues the story's audience admits and its
        // author has not blocked (a list is served without the others), written by their
        // author with a lifetime of at most a day; a viewer the story's audience admits adds
        // only themselves to "viewedBy".
        {QStringLiteral("statuses/{statusId}"),
         [](C c) {
             if (!c.member()) return false;
             if (c.isList()) return true;
             return c.exists() && storyAdmits(c, c.beforeData()) &&
                    !blockedBy(c, c.beforeText("authorId"));
         },
         [](C c) {
             return c.member() && c.afterText("authorId") == c.me() &&
                    emptyOrAbsent(c.afterData(), QStringLiteral("viewedBy")) && storyTimesOk(c);
         },
         statusUpdateOk, [](C c) { return c.member() && c.beforeText("authorId") == c.me(); }},

        // Published by the backend only.
        {QStringLiteral("announcements/{id}"), anyMember, never, never, never},
        {QStringLiteral("events/{id}"), anyMember, never, never, never},
        {QStringLiteral("published_sessions/{id}"), anyMember, never, never, never},
    };
}

}  // namespace

std::shared_ptr<const Ruleset> communityRules() {
    static const std::shared_ptr<const Ruleset> rules = std::make_shared<Ruleset>(communityTable());
    return rules;
}

}  // namespace backend::local
