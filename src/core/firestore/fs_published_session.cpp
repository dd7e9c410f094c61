/*
 * Reads a published session document into a value and picks the title to show for it.
 */
#include "core/firestore/fs_published_session.h"

#include "core/firestore/field_reader.h"

QString FsPublishedSession::displayTitle() const {
    // Trimming before the test makes a title of blanks count as missing, while " Rounds " is shown
    // as "Rounds".
    const QString own = title.value_or(QString()).trimmed();
    if (!own.isEmpty()) return own;
    if (meetingTitle) return meetingTitle->trimmed();
    return QStringLiteral("Zelqo session");
}

FsPublishedSession FsPublishedSession::fromDoc(const backend::DocumentSnapshot& doc) {
    const FieldReader r(doc.data(), doc.path());
    FsPublishedSession s;
    s.id = doc.id();
    s.title = r.optString(QStringLiteral("title"));
    s.meetingTitle = r.optString(QStringLiteral("meetingTitle"));
    s.publishedAt = r.time(QStringLiteral("publishedAt"));
    s.videoId = r.optString(QStringLiteral("videoId"));
    s.url = r.optString(QStringLiteral("url"));
    return s;
}
