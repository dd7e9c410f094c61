/*
 * Decodes an announcement through FieldReader, which throws on a field of the wrong kind.
 */
#include "core/firestore/fs_announcement.h"

#include "base/clock.h"
#include "core/firestore/field_reader.h"

FsAnnouncement FsAnnouncement::fromDoc(const backend::DocumentSnapshot& doc) {
    const FieldReader r(doc.data(), doc.path());
    FsAnnouncement a;
    a.title = r.string(QStringLiteral("title"));
    a.body = r.string(QStringLiteral("body"));
    a.link = r.optString(QStringLiteral("link"));
    a.createdAt = r.time(QStringLiteral("createdAt")).value_or(base::Clock::instance().now());
    // A document without this field counts as active, so watchAnnouncements lists it.
    a.active = r.boolean(QStringLiteral("active"), true);
    return a;
}
