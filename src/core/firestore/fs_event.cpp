/*
 * Turns an event document into an FsEvent, field by field through a FieldReader; the title and the
 * start get fallbacks, while the other times and links stay unset.
 */
#include "core/firestore/fs_event.h"

#include "base/clock.h"
#include "core/firestore/field_reader.h"

FsEvent FsEvent::fromDoc(const backend::DocumentSnapshot& doc) {
    const FieldReader r(doc.data(), doc.path());
    FsEvent e;
    e.title = r.string(QStringLiteral("title"), QStringLiteral("Event"));
    e.description = r.string(QStringLiteral("description"));
    e.venue = r.string(QStringLiteral("venue"));
    // startsAt isn't optional, so a document without a start gets the time of this read, and two
    // reads of it may compare unequal.
    e.startsAt = r.time(QStringLiteral("startsAt")).value_or(base::Clock::instance().now());
    e.endsAt = r.time(QStringLiteral("endsAt"));
    e.bannerUrl = r.optString(QStringLiteral("bannerUrl"));
    e.externalUrl = r.optString(QStringLiteral("externalUrl"));
    e.meetingUrl = r.optString(QStringLiteral("meetingUrl"));
    e.advanceMessage = r.optString(QStringLiteral("advanceMessage"));
    e.meetingId = r.optString(QStringLiteral("meetingId"));
    e.published = r.boolean(QStringLiteral("published"));
    return e;
}
