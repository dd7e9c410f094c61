/*
 * Converts chats between stored fields and FsChat. Reading goes through FieldReader, so absent
 * fields take defaults and a field of the wrong kind throws. Writing leaves out what is unset or
 * empty, which reads back the same, except for the time of the last message. The id is not
 * written, because it is the document's own.
 */
#include "core/firestore/fs_chat.h"

#include "base/clock.h"
#include "core/firestore/field_reader.h"

namespace {

FsChatType parseChatType(const QString& name) {
    if (name == QLatin1String("group")) return FsChatType::Group;
    if (name == QLatin1String("broadcast")) return FsChatType::Broadcast;
    if (name == QLatin1String("self")) return FsChatType::Self;
    // An absent or unknown type becomes a direct chat instead of failing the read. Names here must
    // match those of fsChatTypeName, or a written chat comes back as another kind.
    return FsChatType::Direct;
}

}  // namespace

QString fsChatTypeName(FsChatType type) {
    switch (type) {
        case FsChatType::Group:
            return QStringLiteral("group");
        case FsChatType::Broadcast:
            return QStringLiteral("broadcast");
        case FsChatType::Self:
            return QStringLiteral("self");
        // Leaves the switch for the shared return, which also covers a value outside the
        // enumerators.
        case FsChatType::Direct:
            break;
    }
    return QStringLiteral("direct");
}

FsChat FsChat::fromDoc(const backend::DocumentSnapshot& doc) {
    const FieldReader r(doc.data(), doc.path());
    FsChat c;
    c.id = doc.id();
    c.type = parseChatType(r.string(QStringLiteral("type")));
    c.title = r.optString(QStringLiteral("title"));
    c.description = r.optString(QStringLiteral("description"));
    c.avatarUrl = r.optString(QStringLiteral("avatarUrl"));
    c.createdBy = r.string(QStringLiteral("createdBy"));
    c.memberIds = r.stringList(QStringLiteral("memberIds"));
    c.deletedFor = r.stringList(QStringLiteral("deletedFor"));
    c.bannedIds = r.stringList(QStringLiteral("bannedIds"));
    c.approvalRequired = r.boolean(QStringLiteral("approvalRequired"), false);
    c.onlyAdminsCanMessage = r.boolean(QStringLiteral("onlyAdminsCanMessage"), false);
    // Unlike the other flags this one defaults to true, so a group without the field keeps adding
    // members to its admins.
    c.onlyAdminsCanAddMembers = r.boolean(QStringLiteral("onlyAdminsCanAddMembers"), true);
    c.deleted = r.boolean(QStringLiteral("deleted"), false);
    c.lastMessageBody = r.optString(QStringLiteral("lastMessageBody"));
    c.lastMessageAt = r.time(QStringLiteral("lastMessageAt"));
    c.lastSenderId = r.optString(QStringLiteral("lastSenderId"));
    // The clock is asked at each read, so two reads of such a document can compare unequal.
    c.createdAt = r.time(QStringLiteral("createdAt")).value_or(base::Clock::instance().now());
    return c;
}

backend::Fields FsChat::toMap() const {
    backend::Fields out;
    out.insert(QStringLiteral("type"), fsChatTypeName(type));
    if (title) out.insert(QStringLiteral("title"), *title);
    if (description) out.insert(QStringLiteral("description"), *description);
    if (avatarUrl) out.insert(QStringLiteral("avatarUrl"), *avatarUrl);
    out.insert(QStringLiteral("createdBy"), createdBy);
    out.insert(QStringLiteral("memberIds"), memberIds);
    // An absent list reads back as empty, so leaving it out loses nothing; bannedIds works the
    // same way.
    if (!deletedFor.isEmpty()) out.insert(QStringLiteral("deletedFor"), deletedFor);
    if (!bannedIds.isEmpty()) out.insert(QStringLiteral("bannedIds"), bannedIds);
    out.insert(QStringLiteral("approvalRequired"), approvalRequired);
    out.insert(QStringLiteral("onlyAdminsCanMessage"), onlyAdminsCanMessage);
    out.insert(QStringLiteral("onlyAdminsCanAddMembers"), onlyAdminsCanAddMembers);
    // Written only when true, since an absent flag reads as false.
    if (deleted) out.insert(QStringLiteral("deleted"), true);
    if (lastMessageBody) out.insert(QStringLiteral("lastMessageBody"), *lastMessageBody);
    // A chat created at 09:00 without messages stores 09:00 here and reads back with that time
    // set, so a set lastMessageAt does not prove that a message exists.
    out.insert(QStringLiteral("lastMessageAt"), lastMessageAt.value_or(createdAt));
    if (lastSenderId) out.insert(QStringLiteral("lastSenderId"), *lastSenderId);
    out.insert(QStringLiteral("createdAt"), createdAt);
    return out;
}
