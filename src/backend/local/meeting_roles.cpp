/*
 * Answers what a user may do in a meeting from the host id and the uid lists of its document; each
 * answer tries the host first, so the host needs no entry in a list.
 */
#include "backend/local/meeting_roles.h"

#include "backend/local/field_reads.h"
#include "backend/publish_rights.h"

namespace backend::local::meeting_roles {

bool isHostOf(const Fields& m, const QString& uid) {
    // Without the empty check, an empty uid would be host of a meeting whose "hostId" reads as
    // empty.
    return !uid.isEmpty() && textOf(m, QStringLiteral("hostId")) == uid;
}

bool controls(const Fields& m, const QString& uid) {
    return isHostOf(m, uid) || stringsOf(m, QStringLiteral("cohostIds")).contains(uid);
}

bool inMeeting(const Fields& m, const QString& uid) {
    if (isHostOf(m, uid)) return true;
    const QStringList members = stringsOf(m, QStringLiteral("memberIds"));
    // Invitees count only while there are no members: with members [a] and invitees [a, b], b is
    // not in the meeting.
    return members.isEmpty() ? stringsOf(m, QStringLiteral("inviteeIds")).contains(uid)
                             : members.contains(uid);
}

QString roleOf(const Fields& m, const QString& uid) {
    if (isHostOf(m, uid)) return QStringLiteral("host");
    for (const auto& [list, role] :
         {std::pair{"cohostIds", "cohost"}, std::pair{"speakerIds", "speaker"},
          std::pair{"guestIds", "guest"}}) {
        if (stringsOf(m, QString::fromLatin1(list)).contains(uid)) return QString::fromLatin1(role);
    }
    return QStringLiteral("attendee");
}

bool mayPublish(const Fields& m, const QString& uid) {
    return inMeeting(m, uid) && roleMayPublish(textOf(m, QStringLiteral("mode")), roleOf(m, uid));
}

}  // namespace backend::local::meeting_roles
