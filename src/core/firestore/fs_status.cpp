/*
 * Converts status documents to FsStatus values and back. Unset optional values and empty audience
 * lists are left out on writing, except the audience mode, which goes out as "contacts" when
 * unset.
 */
#include "core/firestore/fs_status.h"

#include "base/clock.h"
#include "core/firestore/field_reader.h"

QString statusTypeName(FsStatusType type) {
    return type == FsStatusType::Image ? QStringLiteral("image") : QStringLiteral("text");
}

FsStatus FsStatus::fromDoc(const backend::DocumentSnapshot& doc) {
    const FieldReader r(doc.data(), doc.path());
    // Taken once, so that a document lacking both times gets equal ones. A missing expiry becomes
    // the moment of reading, not a day later, so such a status is already due.
    const base::DateTime now = base::Clock::instance().now();
    FsStatus s;
    s.id = doc.id();
    s.authorId = r.string(QStringLiteral("authorId"));
    // Only the exact name "image" gives an image; the spelling must match statusTypeName.
    s.type = r.string(QStringLiteral("type")) == QLatin1String("image") ? FsStatusType::Image
                                                                        : FsStatusType::Text;
    s.body = r.optString(QStringLiteral("body"));
    // The cast keeps the low 32 bits, so a colour stored as -1 becomes 0xFFFFFFFF.
    if (auto color = r.integerFromNumber(QStringLiteral("bgColor"))) s.bgColor = quint32(*color);
    s.mediaUrl = r.optString(QStringLiteral("mediaUrl"));
    s.caption = r.optString(QStringLiteral("caption"));
    s.viewedBy = r.stringList(QStringLiteral("viewedBy"));
    s.createdAt = r.time(QStringLiteral("createdAt")).value_or(now);
    s.expiresAt = r.time(QStringLiteral("expiresAt")).value_or(now);
    s.audienceMode = r.optString(QStringLiteral("audienceMode"));
    s.audienceExcept = r.stringList(QStringLiteral("audienceExcept"));
    s.audienceOnly = r.stringList(QStringLiteral("audienceOnly"));
    return s;
}

backend::Fields FsStatus::toMap() const {
    backend::Fields f{
        {QStringLiteral("authorId"), authorId},
        {QStringLiteral("type"), statusTypeName(type)},
        {QStringLiteral("viewedBy"), viewedBy},
        {QStringLiteral("createdAt"), createdAt},
        {QStringLiteral("expiresAt"), expiresAt},
        {QStringLiteral("audienceMode"), audienceMode.value_or(QStringLiteral("contacts"))},
    };
    if (body) f.insert(QStringLiteral("body"), *body);
    // Widened to 64 bits so that opaque colours stay positive: 0xFF000000 is written as
    // 4278190080.
    if (bgColor) f.insert(QStringLiteral("bgColor"), qint64(*bgColor));
    if (mediaUrl) f.insert(QStringLiteral("mediaUrl"), *mediaUrl);
    if (caption) f.insert(QStringLiteral("caption"), *caption);
    if (!audienceExcept.isEmpty()) f.insert(QStringLiteral("audienceExcept"), audienceExcept);
    if (!audienceOnly.isEmpty()) f.insert(QStringLiteral("audienceOnly"), audienceOnly);
    return f;
}
