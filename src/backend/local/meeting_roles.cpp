#include "backend/local/meeting_roles.h"

#include "backend/local/field_reads.h"

namespace backend::local::meeting_roles {

bool isHostOf(const Fields& m, const QString& uid) {
    return !uid.isEmpty() && textOf(m, QStringLiteral("hostId")) == uid;
}

bool controls(const Fields& m, const QString& uid) {
    return isHostOf(m, uid) || stringsOf(m, QStringLiteral("cohostIds")).contains(uid);
}

bool inMeeting(const Fields& m, const QString& uid) {
    if (isHostOf(m, uid)) return true;
    const QStringList members = stringsOf(m, QStringLiteral("memberIds"));
    return members.isEmpty() ? stringsOf(m, QStringLiteral("inviteeIds")).contains(uid)
                             : members.contains(uid);
}

bool mayPublish(const Fields& m, const QString& uid) {
    if (!inMeeting(m, uid)) return false;
    if (textOf(m, QStringLiteral("mode")) != QLatin1String("webinar")) return true;
    return controls(m, uid) || stringsOf(m, QStringLiteral("speakerIds")).contains(uid);
}

}  // namespace backend::local::meeting_roles
