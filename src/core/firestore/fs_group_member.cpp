/*
 * Reads a chat member document into an FsGroupMember and tells whether a pause is in force at a
 * given moment.
 */
#include "core/firestore/fs_group_member.h"

#include "core/firestore/field_reader.h"

const QString FsGroupMember::kAdmin = QStringLiteral("admin");
const QString FsGroupMember::kMember = QStringLiteral("member");
const QString FsGroupMember::kPaused = QStringLiteral("paused");
const QString FsGroupMember::kBanned = QStringLiteral("banned");

FsGroupMember FsGroupMember::fromDoc(const backend::DocumentSnapshot& doc) {
    const FieldReader r(doc.data(), doc.path());
    FsGroupMember m;
    m.uid = doc.id();
    const QString role = r.string(QStringLiteral("role"));
    // An empty role must not replace the default, or it would match none of the four constants.
    if (!role.isEmpty()) m.role = role;
    m.pausedUntil = r.time(QStringLiteral("pausedUntil"));
    m.bannedAt = r.time(QStringLiteral("bannedAt"));
    m.joinedAt = r.time(QStringLiteral("joinedAt"));
    m.lastReadAt = r.time(QStringLiteral("lastReadAt"));
    return m;
}

// The end is exclusive: a pause until 10:00 is over at 10:00 exactly.
bool FsGroupMember::isPausedAt(const base::DateTime& now) const {
    return role == kPaused && pausedUntil && now < *pausedUntil;
}
