/*
 * Builds a meeting's web link and in-app lobby path and checks ids; of() adds the id as it is,
 * while lobbyPath() encodes it, so "a?b" gives "/m/a%3Fb".
 */
#include "features/meetings/meeting_link.h"

#include <QUrl>

#include "backend/deployment.h"
#include "core/firestore/firestore_paths.h"

QString MeetingLink::of(const QString& meetingId) {
    return backend::Deployment::instance().webClientUrl() + QStringLiteral("/m/") + meetingId;
}

bool MeetingLink::isValidId(const QString& meetingId) {
    return FirestorePaths::isValidId(meetingId) && !meetingId.contains(u'?') &&
           !meetingId.contains(u'#');
}

QString MeetingLink::lobbyPath(const QString& meetingId) {
    return QStringLiteral("/m/") + QString::fromLatin1(QUrl::toPercentEncoding(meetingId));
}
